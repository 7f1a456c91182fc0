#pragma once

// Reading and writing the window's texts as GBK, and the console's own fixed texts in GBK.

#include <string_view>

#include "text/GbkText.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QComboBox;

namespace pelmora {

// The GBK form of one of the console's fixed texts (written in the source as UTF-8),
// converted once and kept.
const GbkText& SystemText(std::string_view utf8);

GbkText TextOf(const QLabel* label);
GbkText TextOf(const QAbstractButton* button);
GbkText TextOf(const QLineEdit* edit);
GbkText TextOf(const QComboBox* combo);

void SetText(QLabel* label, const GbkText& text);
void SetText(QAbstractButton* button, const GbkText& text);
void SetText(QLineEdit* edit, const GbkText& text);

}  // namespace pelmora
