/*
 * Chooses a font by trying family names in order of preference and taking the first that is
 * installed. WindowFont passes the names from Candidates to FirstInstalledFamily, then sets the
 * asked size and weight on a copy of the application's font. It reads that font and the font
 * database, so the QApplication must exist first.
 */
#include "app/WindowFonts.h"

#include <QApplication>
#include <QFontDatabase>

namespace pelmora {
namespace {

QStringList Candidates(WindowFace face) {
    switch (face) {
        case WindowFace::Gui:
            return {QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")};
        case WindowFace::YaHei:
            return {QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                    QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei")};
        case WindowFace::SimSun:
            return {QStringLiteral("宋体"), QStringLiteral("SimSun"),
                    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("WenQuanYi Zen Hei")};
        case WindowFace::ArialBlack:
            return {QStringLiteral("Arial Black"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans CJK SC")};
    }
    return {};
}

}  // namespace

QString FirstInstalledFamily(const QStringList& families) {
    for (const QString& family : families) {
        if (QFontDatabase::hasFamily(family)) return family;
    }
    return {};
}

QFont WindowFont(WindowFace face, int pixelHeight, QFont::Weight weight) {
    QFont font = QApplication::font();
    const QString family = FirstInstalledFamily(Candidates(face));
    // With no candidate installed the application's own family stays, and the size and weight
    // below still apply.
    if (!family.isEmpty()) font.setFamilies({family});
    font.setPixelSize(pixelHeight);
    font.setWeight(weight);
    return font;
}

}  // namespace pelmora
