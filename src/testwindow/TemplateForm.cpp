#include "testwindow/TemplateForm.h"

#include <QDoubleSpinBox>
#include <QFormLayout>

namespace pelmora {

TemplateForm::TemplateForm(const TestTemplate& shape, QWidget* parent)
    : QWidget(parent), shape_(shape) {
    auto* layout = new QFormLayout(this);
    for (const TemplateField& field : shape_.fields) {
        auto* box = new QDoubleSpinBox;
        const QString label = QString::fromStdString(field.label);
        box->setObjectName(label);
        box->setRange(field.low, field.high);
        box->setDecimals(field.decimals);
        box->setSingleStep(field.step);
        box->setValue(field.initial);
        box->setSuffix(QString::fromStdString(field.unit));
        box->setToolTip(QString::fromStdString(field.tip));
        layout->addRow(label + QLatin1Char(':'), box);
        boxes_.push_back(box);
    }
}

TemplateValues TemplateForm::Values() const {
    TemplateValues values;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        values[shape_.fields[i].key] = boxes_[i]->value();
    }
    return values;
}

std::string TemplateForm::ProgramText(double ratedAh) const {
    return pelmora::ProgramText(shape_, Values(), ratedAh);
}

}  // namespace pelmora
