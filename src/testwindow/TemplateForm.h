#pragma once

// The form of one template: a row per field of its table, each named by its label.

#include <QWidget>
#include <vector>

#include "testwindow/TestTemplates.h"

class QDoubleSpinBox;

namespace pelmora {

class TemplateForm : public QWidget {
    Q_OBJECT
  public:
    explicit TemplateForm(const TestTemplate& shape, QWidget* parent = nullptr);

    [[nodiscard]] TemplateValues Values() const;
    // The program the fields make, for a cell of ratedAh.
    [[nodiscard]] std::string ProgramText(double ratedAh) const;

  private:
    const TestTemplate& shape_;
    std::vector<QDoubleSpinBox*> boxes_;  // in the order of the table's fields
};

}  // namespace pelmora
