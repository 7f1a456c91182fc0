#include "app/WholeReadoutText.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace pelmora {
namespace {

// The line edit keeps this much room on each side of its text, beyond its contents.
constexpr int kLineEditMargin = 2;

// The rectangle the line edit lays its text out in.
QRect TextArea(const QLineEdit* readout) {
    QStyleOptionFrame option;
    option.initFrom(readout);
    option.rect = readout->rect();
    option.lineWidth =
        readout->hasFrame() ? readout->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                            &option, readout)
                            : 0;
    const QRect contents =
        readout->style()->subElementRect(QStyle::SE_LineEditContents, &option, readout);
    return contents.marginsRemoved(readout->textMargins())
        .adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
}

// The line edit aligns a text only while its advance and a pixel for the cursor fit; a wider
// one it scrolls, which cuts it. Ink that overhangs the advance counts as width, too.
bool Fits(const QFont& font, const QString& text, const QRect& area) {
    const QFontMetrics metrics(font);
    const QRect ink = metrics.tightBoundingRect(text);
    const int right = std::max(metrics.horizontalAdvance(text), ink.right() + 1);
    const int left = std::min(0, ink.left());
    return right - left + 1 <= area.width() && metrics.height() <= area.height();
}

void Fit(QLineEdit* readout, int pixelHeight) {
    const QRect area = TextArea(readout);
    QFont font = readout->font();
    int size = pixelHeight;
    for (; size > 1; --size) {
        font.setPixelSize(size);
        if (Fits(font, readout->text(), area)) break;
    }
    font.setPixelSize(size);
    if (font != readout->font()) readout->setFont(font);
}

}  // namespace

void KeepTextWhole(QLineEdit* readout, int pixelHeight) {
    Fit(readout, pixelHeight);
    QObject::connect(readout, &QLineEdit::textChanged, readout,
                     [readout, pixelHeight] { Fit(readout, pixelHeight); });
}

}  // namespace pelmora
