/*
 * Builds a form from a template's fields and turns what is entered into a program text. The
 * constructor makes a row for each field, CurrentRow adding a unit choice where a C rate is
 * allowed too; ChangeUnit converts the box when that choice changes. Values reads the rows back by
 * position, so rows_ must keep the order of shape_.fields.
 */
#include "testwindow/TemplateForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>

namespace pelmora {
namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

void Shape(QDoubleSpinBox* box, double low, double high, double step, int decimals,
           const std::string& unit) {
    // Decimals come first, because Qt rounds the range to the decimals set at that moment.
    box->setDecimals(decimals);
    box->setRange(low, high);
    box->setSingleStep(step);
    box->setSuffix(Q(unit));
}

}  // namespace

TemplateForm::TemplateForm(const TestTemplate& shape, std::function<double()> ratedAh,
                           QWidget* parent)
    : QWidget(parent), shape_(shape), ratedAh_(std::move(ratedAh)) {
    // Its boxes share labels with the other templates' forms: found within it by them.
    setObjectName(Q(shape_.name));
    auto* layout = new QFormLayout(this);
    for (const TemplateField& field : shape_.fields) {
        Row row;
        row.box = new QDoubleSpinBox;
        row.box->setObjectName(Q(field.label));
        Shape(row.box, field.low, field.high, field.step, field.decimals, field.unit);
        // Set after Shape, or the box's default range would clamp it.
        row.box->setValue(field.initial);
        row.box->setToolTip(Q(field.tip));
        const QString label = Q(field.label) + QLatin1Char(':');
        if (field.cRateToo) {
            layout->addRow(label, CurrentRow(field, row));
        } else {
            layout->addRow(label, row.box);
        }
        rows_.push_back(row);
    }
}

QWidget* TemplateForm::CurrentRow(const TemplateField& field, Row& row) {
    auto* both = new QWidget;
    auto* line = new QHBoxLayout(both);
    line->setContentsMargins(0, 0, 0, 0);
    row.unit = new QComboBox;
    row.unit->setObjectName(Q(field.label) + QStringLiteral("单位"));
    row.unit->addItem(QStringLiteral("电流 (A)"));
    row.unit->addItem(QStringLiteral("倍率 (C)"));
    row.unit->setToolTip(QStringLiteral("倍率: 每小时放出额定容量的倍数, 如 0.2C"));
    line->addWidget(row.box, 1);
    line->addWidget(row.unit);
    // Connected after the items are added, since the first one changes the index and would set off
    // a conversion. row is captured by copy, as the constructor's own goes out of scope; field
    // stays a reference into shape_.
    connect(row.unit, &QComboBox::currentIndexChanged, this,
            [this, &field, row](int index) { ChangeUnit(field, row, index == 1); });
    return both;
}

void TemplateForm::ChangeUnit(const TemplateField& field, const Row& row, bool cRate) {
    const double rated = ratedAh_();
    // cRate is the new unit, so the box still holds the old one, and it must be read before Shape
    // clamps it to the new range. With 100 Ah rated, 20 A becomes 0.2 C, and 0.2 C becomes 20 A
    // again.
    const double amps = cRate ? row.box->value() : row.box->value() * rated;
    if (cRate) {
        Shape(row.box, kLowestCRate, kHighestCRate, 0.05, kCRateDecimals, " C");
        row.box->setValue(amps / rated);
    } else {
        Shape(row.box, field.low, field.high, field.step, field.decimals, field.unit);
        row.box->setValue(amps);
    }
}

TemplateValues TemplateForm::Values() const {
    TemplateValues values;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        // unit is null for a field without a C rate, whose value is then taken as it stands.
        const bool cRate = rows_[i].unit != nullptr && rows_[i].unit->currentIndex() == 1;
        values[shape_.fields[i].key] = TemplateValue(rows_[i].box->value(), cRate);
    }
    return values;
}

std::string TemplateForm::ProgramText() const {
    // The qualified name is needed, as the member function hides the free one.
    return pelmora::ProgramText(shape_, Values(), ratedAh_());
}

}  // namespace pelmora
