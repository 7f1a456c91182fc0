/*
 * Converts in both directions by way of UTF-8, which QString and the Gbk and Utf8 functions share.
 */
#include "link/GbkCodec.h"

#include <QByteArray>

namespace pelmora {

GbkText ToGbk(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Gbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString FromGbk(const GbkText& text) { return QString::fromStdString(Utf8(text)); }

}  // namespace pelmora
