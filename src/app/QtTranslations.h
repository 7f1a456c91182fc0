#pragma once

// Qt's own texts (the buttons and labels of its file dialogs) in the window's language.

#include <QLocale>
#include <QTranslator>
#include <memory>

namespace pelmora {

// Qt's translations for locale, from where the system keeps them (Debian's
// qt6-translations-l10n); nothing when it keeps none for that language. Install it on the
// application and keep it while the program runs.
std::unique_ptr<QTranslator> QtTranslationsFor(const QLocale& locale);

}  // namespace pelmora
