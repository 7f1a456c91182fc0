/*
 * Converts between the texts of Qt widgets and GBK, and keeps the GBK form of fixed texts in a map
 * filled on demand.
 */
#include "control/SystemText.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <map>

#include "link/GbkCodec.h"

namespace pelmora {

// The map keeps the view, not a copy of its characters, so pass only text that lives on, such as a
// literal. Returned references stay valid because map entries don't move.
const GbkText& SystemText(std::string_view utf8) {
    static std::map<std::string_view, GbkText> converted;
    auto it = converted.find(utf8);
    if (it == converted.end()) {
        it = converted.emplace(utf8, Gbk(utf8)).first;
    }
    return it->second;
}

GbkText TextOf(const QLabel* label) {
    return ToGbk(label->text());
}
GbkText TextOf(const QAbstractButton* button) {
    return ToGbk(button->text());
}
GbkText TextOf(const QLineEdit* edit) {
    return ToGbk(edit->text());
}
GbkText TextOf(const QComboBox* combo) {
    return ToGbk(combo->currentText());
}

void SetText(QLabel* label, const GbkText& text) {
    label->setText(FromGbk(text));
}
void SetText(QAbstractButton* button, const GbkText& text) {
    button->setText(FromGbk(text));
}
void SetText(QLineEdit* edit, const GbkText& text) {
    edit->setText(FromGbk(text));
}

}  // namespace pelmora
