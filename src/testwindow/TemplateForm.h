#pragma once

// The form of one template, named by it: a row per field of its table, each box named by its
// label; a current's row also chooses between amperes and a C-rate of the cell.

#include <QWidget>
#include <functional>
#include <vector>

#include "testwindow/TestTemplates.h"

class QComboBox;
class QDoubleSpinBox;

namespace pelmora {

class TemplateForm : public QWidget {
    Q_OBJECT
  public:
    // ratedAh is the cell's rated capacity as it stands, which a current's change of unit keeps
    // the same current by.
    TemplateForm(const TestTemplate& shape, std::function<double()> ratedAh,
                 QWidget* parent = nullptr);

    [[nodiscard]] TemplateValues Values() const;
    // The program the fields make, for the cell's rated capacity.
    [[nodiscard]] std::string ProgramText() const;

  private:
    struct Row {
        QDoubleSpinBox* box = nullptr;
        QComboBox* unit = nullptr;  // only where a C-rate may stand for the current
    };
    QWidget* CurrentRow(const TemplateField& field, Row& row);
    void ChangeUnit(const TemplateField& field, const Row& row, bool cRate);

    const TestTemplate& shape_;
    const std::function<double()> ratedAh_;
    std::vector<Row> rows_;  // in the order of the table's fields
};

}  // namespace pelmora
