#include "app/QtTranslations.h"

#include <QLibraryInfo>

namespace pelmora {

std::unique_ptr<QTranslator> QtTranslationsFor(const QLocale& locale) {
    auto translator = std::make_unique<QTranslator>();
    // qtbase holds the dialogs' words; the language alone is tried when the country has none.
    if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return nullptr;
    }
    return translator;
}

}  // namespace pelmora
