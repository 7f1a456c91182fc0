// A template's form, a real widget: each field of the table is a box by its label, and what a
// person types into a box is what its program says.

#include <gtest/gtest.h>

#include <QDoubleSpinBox>

#include "testwindow/TemplateForm.h"

namespace pelmora {
namespace {

TEST(TemplateForm, EachFieldIsABoxAtItsDefault) {
    for (const TestTemplate& shape : TestTemplates()) {
        const TemplateForm form(shape);
        for (const TemplateField& field : shape.fields) {
            const auto* box = form.findChild<QDoubleSpinBox*>(QString::fromStdString(field.label));
            ASSERT_NE(box, nullptr) << shape.name << ": " << field.label;
            EXPECT_EQ(box->value(), field.initial) << shape.name << ": " << field.label;
        }
        EXPECT_EQ(form.ProgramText(20), ProgramText(shape, DefaultValues(shape), 20)) << shape.name;
    }
}

TEST(TemplateForm, WhatIsTypedIntoABoxIsWhatItsFieldWrites) {
    for (const TestTemplate& shape : TestTemplates()) {
        for (const TemplateField& field : shape.fields) {
            TemplateForm form(shape);
            auto* box = form.findChild<QDoubleSpinBox*>(QString::fromStdString(field.label));
            ASSERT_NE(box, nullptr);
            const double other = field.initial == field.high ? field.low : field.high;
            box->setValue(other);
            EXPECT_EQ(form.Values(), DefaultValues(shape, {{field.key, other}}))
                << shape.name << ": " << field.label;
        }
    }
}

}  // namespace
}  // namespace pelmora
