// Qt's own dialogs in the window's language: the chart's export dialog as the operator sees it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QRegularExpression>

#include "app/QtTranslations.h"
#include "chart/ChartWindow.h"
#include "history/SampleClock.h"
#include "history/SampleHistory.h"

namespace pelmora {
namespace {

// The export dialog's two buttons, with the keyboard accelerator marks taken out.
std::pair<QString, QString> ExportDialogButtons() {
    SampleHistory history;
    SampleClock clock;
    ChartWindow chart(history, clock);
    chart.show();
    // The lookup below runs as soon as click() returns, so the export dialog must open without
    // blocking and be a descendant of the chart.
    chart.findChild<QPushButton*>(QStringLiteral("导出CSV"))->click();
    auto* dialog = chart.findChild<QFileDialog*>();
    // A missing dialog gives two empty texts, which fail the callers' comparisons instead of
    // crashing.
    if (dialog == nullptr) return {};
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (buttons == nullptr) return {};
    const auto plain = [](QAbstractButton* b) {
        if (b == nullptr) return QString();
        // The bracketed form goes first and whole: "保存(&S)" becomes "保存", while removing the &
        // first would leave "保存(S)". "&Save" only loses its mark.
        return QString(b->text())
            .remove(QRegularExpression(QStringLiteral("\\(&\\w\\)")))
            .remove(QLatin1Char('&'));
    };
    return {plain(buttons->button(QDialogButtonBox::Save)),
            plain(buttons->button(QDialogButtonBox::Cancel))};
}

TEST(QtTranslations, ChineseLocaleGivesTheExportDialogChineseButtons) {
    const std::unique_ptr<QTranslator> texts =
        QtTranslationsFor(QLocale(QLocale::Chinese, QLocale::China));
    ASSERT_NE(texts, nullptr) << "no qtbase_zh_CN.qm: is qt6-translations-l10n installed?";
    // Installed before the dialog is built, because its buttons take their texts at that time.
    ASSERT_TRUE(QApplication::installTranslator(texts.get()));
    const auto [save, cancel] = ExportDialogButtons();
    // The application is shared by all tests of the executable, so the translator goes before
    // anything is compared and the next test finds Qt's own words.
    QApplication::removeTranslator(texts.get());
    EXPECT_EQ(save, QStringLiteral("保存"));
    EXPECT_EQ(cancel, QStringLiteral("取消"));
}

TEST(QtTranslations, WithoutTranslationsTheDialogKeepsQtsOwnWords) {
    EXPECT_EQ(QtTranslationsFor(QLocale::c()), nullptr);
    const auto [save, cancel] = ExportDialogButtons();
    EXPECT_EQ(save, QStringLiteral("Save"));
    EXPECT_EQ(cancel, QStringLiteral("Cancel"));
}

}  // namespace
}  // namespace pelmora
