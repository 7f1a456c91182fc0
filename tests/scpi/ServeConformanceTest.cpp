// Every command of the manual's list through PyVISA, as a lab script sends it, against what
// the manual says it answers (the table is in pyvisa_conformance.py).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ServeFixture.h"

namespace pelmora::ctl::test {
namespace {

class ServeConformanceTest : public ServeFixture {};

TEST_F(ServeConformanceTest, EveryCommandTheManualListsAnswersAsItSays) {
    ASSERT_NO_FATAL_FAILURE(StartLoad());
    ASSERT_NO_FATAL_FAILURE(StartServe());
    // The script gets the port serve listens on and the path of the manual, and prints its report
    // as one JSON object on stdout.
    ChildProcess python({"/usr/bin/python3", PELMORA_PYVISA_CONFORMANCE, std::to_string(port), PELMORA_CTL_MANUAL}, {});
    ASSERT_EQ(python.waitExit(milliseconds(40000)), 0) << python.err();
    const QJsonObject report = QJsonDocument::fromJson(QByteArray::fromStdString(python.out())).object();
    // Output that does not parse becomes an empty object, whose missing arrays would read as no
    // failures and nothing uncovered.
    ASSERT_FALSE(report.isEmpty()) << python.out() << python.err();
    for (const auto failure : report["failures"].toArray()) {
        ADD_FAILURE() << QJsonDocument(failure.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
    // A floor under the two comparisons below, which would have little to compare if hardly any
    // commands were found in the manual.
    EXPECT_GE(report["listed"].toArray().size(), 30);
    EXPECT_TRUE(report["uncovered"].toArray().isEmpty())
        << "listed in the manual, not in the table: "
        << QJsonDocument(report["uncovered"].toArray()).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_TRUE(report["unlisted"].toArray().isEmpty())
        << "in the table, not in the manual: "
        << QJsonDocument(report["unlisted"].toArray()).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_EQ(StopServe(), 0) << serve->err();
    // Checked after serve has ended, so the last write of register 2, the input, includes any made
    // on the way out. No write at all fails as well.
    EXPECT_EQ(LastWritten(2), 0);
}

}  // namespace
}  // namespace pelmora::ctl::test
