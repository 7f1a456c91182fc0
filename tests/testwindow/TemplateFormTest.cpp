// A template's form, a real widget: each field of the table is a box by its label, what a
// person types into a box is what its program says, and a current given as a C-rate stays the
// same current.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>

#include "testwindow/TemplateForm.h"

namespace pelmora {
namespace {

TEST(TemplateForm, EachFieldIsABoxAtItsDefault) {
    for (const TestTemplate& shape : TestTemplates()) {
        const TemplateForm form(shape, [] { return 20.0; });
        EXPECT_EQ(form.objectName().toStdString(), shape.name);
        for (const TemplateField& field : shape.fields) {
            const auto* box = form.findChild<QDoubleSpinBox*>(QString::fromStdString(field.label));
            ASSERT_NE(box, nullptr) << shape.name << ": " << field.label;
            EXPECT_EQ(box->value(), field.initial) << shape.name << ": " << field.label;
        }
        EXPECT_EQ(form.ProgramText(), ProgramText(shape, DefaultValues(shape), 20)) << shape.name;
    }
}

TEST(TemplateForm, WhatIsTypedIntoABoxIsWhatItsFieldWrites) {
    for (const TestTemplate& shape : TestTemplates()) {
        for (const TemplateField& field : shape.fields) {
            TemplateForm form(shape, [] { return 20.0; });
            auto* box = form.findChild<QDoubleSpinBox*>(QString::fromStdString(field.label));
            ASSERT_NE(box, nullptr);
            const double other = field.initial == field.high ? field.low : field.high;
            box->setValue(other);
            EXPECT_EQ(form.Values(), DefaultValues(shape, {{field.key, other}}))
                << shape.name << ": " << field.label;
        }
    }
}

// 4 A of a 20 Ah cell is 0.2C and back; the rated capacity is read as it stands at the change.
TEST(TemplateForm, ACurrentTurnedIntoAC_RateKeepsItsAmperes) {
    double rated = 20;
    TemplateForm form(CapacityTemplate(), [&] { return rated; });
    auto* amps = form.findChild<QDoubleSpinBox*>("放电电流");
    auto* unit = form.findChild<QComboBox*>("放电电流单位");
    ASSERT_NE(amps, nullptr);
    ASSERT_NE(unit, nullptr);
    unit->setCurrentIndex(1);
    EXPECT_DOUBLE_EQ(amps->value(), 0.2);
    EXPECT_EQ(amps->suffix(), QStringLiteral(" C"));
    EXPECT_EQ(form.Values().at("amps"), TemplateValue(0.2, true));
    EXPECT_NE(form.ProgramText().find("cc = \"0.2C\""), std::string::npos) << form.ProgramText();
    amps->setValue(0.05);  // C/20
    EXPECT_DOUBLE_EQ(amps->value(), 0.05) << "a C-rate has three decimals";
    rated = 40;
    unit->setCurrentIndex(0);
    EXPECT_DOUBLE_EQ(amps->value(), 2.0);
    EXPECT_EQ(amps->suffix(), QStringLiteral(" A"));
    EXPECT_EQ(form.Values().at("amps"), TemplateValue(2.0));
}

}  // namespace
}  // namespace pelmora
