/*
 * Starts the benchmark program as a child process, waits for it to end and turns the JSON file it
 * wrote into a list of results. The file lies in the given home directory, which the child's
 * environment is also built from. A failed start, a failed finish or an unreadable file all give
 * an empty list.
 */
#include "MicroRuns.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include "ChildProcess.h"

namespace pelmora::bench {
namespace {

// A unit other than these three is taken as nanoseconds, so 2.5 "us" gives 2500 and 2.5 "ns" stays
// 2.5.
double Nanoseconds(double time, const QString& unit) {
    if (unit == QLatin1String("us")) return time * 1e3;
    if (unit == QLatin1String("ms")) return time * 1e6;
    if (unit == QLatin1String("s")) return time * 1e9;
    return time;
}

}  // namespace

std::vector<MicroResult> RunMicroBenchmarks(const QString& program, const QString& home) {
    const QString out = home + QStringLiteral("/micro.json");
    QProcessEnvironment env = EnvironmentWithHome(home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    const QStringList args{QStringLiteral("--benchmark_out=") + out,
                           QStringLiteral("--benchmark_out_format=json"),
                           QStringLiteral("--benchmark_min_time=1")};
    if (!StartChild(process, program, args, env) || !FinishChild(process, 120000)) return {};
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly)) return {};
    std::vector<MicroResult> results;
    // Text that does not parse gives a null document and so an empty array; the caller then sees
    // the same empty list as after a failed run.
    const QJsonArray benchmarks = QJsonDocument::fromJson(file.readAll())["benchmarks"].toArray();
    for (const QJsonValue& b : benchmarks) {
        const QJsonObject o = b.toObject();
        results.push_back({o["name"].toString().toStdString(), o["bytes_per_second"].toDouble(),
                           Nanoseconds(o["cpu_time"].toDouble(), o["time_unit"].toString())});
    }
    return results;
}

}  // namespace pelmora::bench
