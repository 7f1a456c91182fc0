// A picture of the window as it opens, written next to the tests for the README.

#include <QDir>
#include <QImage>

#include "ShownWindow.h"

namespace pelmora {
namespace {

class WindowPicture : public ShownWindow {};

TEST_F(WindowPicture, IsWrittenToTheBuildDirectory) {
    const QImage picture = window->grab().toImage();
    ASSERT_EQ(picture.size(), window->size());
    const QString path = QDir(QStringLiteral(PELMORA_PICTURE_DIR)).filePath(u"window.png"_qs);
    ASSERT_TRUE(picture.save(path));
    EXPECT_EQ(QImage(path).size(), window->size());
}

}  // namespace
}  // namespace pelmora
