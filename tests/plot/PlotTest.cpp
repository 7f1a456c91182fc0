// The discharge plot as a file a viewer opens: valid SVG or PNG, both curves, the cutoff,
// the axes in their units and the summary in the title.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <set>

#include "plot/DischargePlot.h"
#include "plot/PlotAxis.h"

namespace pelmora::ctl {
namespace {

// Plots one made-up discharge, saves it to a temporary directory and checks what a viewer would
// find there, then tests the axis arithmetic on its own. FallingBattery supplies the curves for
// the file tests, DischargePlotBytes turns them into bytes, and the bytes must be written and the
// file closed before it is read back. SVG is read through ReadSvg as strokes and texts, PNG by
// counting coloured pixels. The expected segment counts follow from the 61 points made here, so a
// change to that number has to be carried into the SVG test.
DischargePlotData FallingBattery() {
    DischargePlotData data;
    for (int i = 0; i <= 60; ++i) {
        const double volts = i < 50 ? 12.4 - 0.01 * i : 11.9 - 0.09 * (i - 50);
        data.points.push_back({i * 2.0, volts, i < 58 ? 1.0 : 0.98});
    }
    data.cutoffVolts = 11.0;
    data.title = "Discharge cc 1.00 A to 11.0 V";
    data.subtitle = "49 mAh (48.7 mAh integrated), 0.59 Wh in 0:02:00";
    return data;
}

// Strokes and texts are kept in document order with repeats, so the tests can count how often a
// colour was drawn as well as whether it occurs.
struct SvgContent {
    std::vector<std::pair<QString, int>> strokedPaths;  // stroke colour, segments
    std::vector<QString> strokedLines;                 // the stroke colour of each polyline
    QStringList texts;
    bool isSvg = false;
};

SvgContent ReadSvg(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    SvgContent content;
    QString stroke;
    // The stroke colour is carried forward from the last group that named one. It is not restored
    // when a group ends, and a group without a stroke attribute leaves it as it was, so a path
    // takes the colour most recently seen before it.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("svg")) content.isSvg = true;
        // Qt writes the pen on a group around what it draws.
        if (xml.name() == QLatin1String("g") && xml.attributes().hasAttribute("stroke")) {
            stroke = xml.attributes().value("stroke").toString();
        }
        if (xml.name() == QLatin1String("path")) {
            const QString d = xml.attributes().value("d").toString();
            // Each L in the path data is one straight segment. The opening M only moves the pen,
            // so a curve of 61 points counts 60.
            content.strokedPaths.push_back({stroke, static_cast<int>(d.count('L'))});
        }
        if (xml.name() == QLatin1String("polyline")) content.strokedLines.push_back(stroke);
        // Reading the element's text moves the reader to its end tag, so this has to stay the last
        // check made on an element.
        if (xml.name() == QLatin1String("text")) content.texts << xml.readElementText();
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return content;
}

// The plot's bytes in the file, as pelmora-ctl writes them.
bool Saved(const QString& path) {
    const auto bytes = DischargePlotBytes(path.toStdString(), FallingBattery());
    if (!bytes) return false;
    QFile file(path);
    // A short write counts as a failure. The file is closed as it goes out of scope on return, so
    // the caller can open the same path at once.
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes->data(), static_cast<qint64>(bytes->size())) ==
               static_cast<qint64>(bytes->size());
}

TEST(DischargePlot, SvgWithBothCurvesTheCutoffAndTheAxes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("run.svg");
    ASSERT_TRUE(Saved(path));
    const SvgContent svg = ReadSvg(path);
    EXPECT_TRUE(svg.isSvg);
    std::vector<QString> curveColours;
    for (const auto& [stroke, segments] : svg.strokedPaths) {
        // Sixty segments is what 61 joined points give. The bound keeps shorter paths, such as the
        // few strokes of a mark, out of the count of curves.
        if (segments >= 60) curveColours.push_back(stroke);
    }
    ASSERT_EQ(curveColours.size(), 2U) << "one path of 61 points per curve";
    EXPECT_NE(curveColours[0], curveColours[1]);
    // The separator keeps two neighbouring texts from running together into a match that neither
    // of them holds.
    const QString all = svg.texts.join('|');
    for (const char* text : {"time (min)", "voltage (V)", "current (A)", "cutoff 11.0 V",
                             "Discharge cc 1.00 A to 11.0 V", "49 mAh (48.7 mAh integrated)"}) {
        EXPECT_TRUE(all.contains(text)) << text << " in " << all.toStdString();
    }
}

TEST(DischargePlot, PngShowsBothCurves) {
    QTemporaryDir dir;
    // The ending in capitals checks that the format is chosen whatever the case, since the bytes
    // are then decoded strictly as PNG.
    const QString path = dir.filePath("run.PNG");
    ASSERT_TRUE(Saved(path));
    QImage image(path, "PNG");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(2000, 1200));
    // The two curves are the only strongly blue and strongly red strokes of any length.
    int blue = 0, red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // White paper is as blue as it can be, so the low red is what rules it out. Green is
            // left open here, which lets a blue with some green in it count.
            if (c.blue() > 150 && c.red() < 80) ++blue;
            if (c.red() > 180 && c.green() < 80 && c.blue() < 80) ++red;
        }
    }
    // A level line one pixel thick could give at most 2000 pixels in this width, so the bound asks
    // for a stroke with some thickness as well as length.
    EXPECT_GT(blue, 3000);
    EXPECT_GT(red, 3000);
}

// Each resistance with its bar; one below resolution is flagged, never a point of the trend;
// without a capacity the axis is the charge drawn, not a state of charge made up.
TEST(DischargePlot, ResistancesWithTheirUncertaintyAndThoseBelowResolutionFlagged) {
    for (const bool byCharge : {false, true}) {
        SCOPED_TRACE(byCharge ? "by charge" : "by state of charge");
        ProgramMarks marks;
        marks.resistancesByCharge = byCharge;
        // The entry at 70 has no measured value, which makes it the one to be flagged. It sits
        // between measured ones, so a trend that wrongly took it in would gain a segment.
        marks.resistances = {{90, 0.045, 0.003, std::nullopt},
                             {70, std::nullopt, 0.04, 0.06},
                             {50, 0.047, 0.003, std::nullopt},
                             {30, 0.050, 0.003, std::nullopt}};
        if (byCharge) {
            // Turns percent left into charge drawn, as for a 2 Ah battery: 90 becomes 0.2 Ah and
            // 30 becomes 1.4 Ah.
            for (auto& r : marks.resistances) r.at = (100 - r.at) / 50;
        }
        QTemporaryDir dir;
        const QString path = dir.filePath("program.svg");
        const auto bytes = DischargePlotBytes(path.toStdString(), FallingBattery(), marks);
        ASSERT_TRUE(bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes->data(), static_cast<qint64>(bytes->size()));
        // ReadSvg opens the same path while this object is still alive, so the buffered bytes must
        // reach the file first.
        file.close();
        const SvgContent svg = ReadSvg(path);
        const auto ohms = [](const QString& stroke) {
            return stroke.compare("#2ca02c", Qt::CaseInsensitive) == 0;
        };
        std::multiset<int> paths;
        for (const auto& [stroke, segments] : svg.strokedPaths) {
            if (ohms(stroke)) paths.insert(segments);
        }
        // Three measured values joined make 2 segments and the triangle has 3. Had the flagged
        // entry joined the trend, the set would be 3 and 3. A multiset keeps such duplicates apart
        // and ignores the drawing order.
        EXPECT_EQ(paths, (std::multiset<int>{2, 3}))
            << "the trend joining the three measured values alone, and the triangle";
        // Three bars of three strokes for four entries means that the flagged one gets no bar.
        EXPECT_EQ(std::count_if(svg.strokedLines.begin(), svg.strokedLines.end(), ohms), 3 * 3)
            << "three strokes to each bar";
        const QString all = svg.texts.join('|');
        EXPECT_TRUE(all.contains(QString::fromUtf8("▽ below resolution"))) << all.toStdString();
        // Comparing with the flag checks both directions: the right label is there and the other
        // one is absent.
        EXPECT_EQ(all.contains("charge drawn (Ah)"), byCharge) << all.toStdString();
        EXPECT_EQ(all.contains("state of charge (%)"), !byCharge) << all.toStdString();
    }
}

TEST(DischargePlot, OnlyTheTwoEndingsArePlotFiles) {
    EXPECT_TRUE(IsPlotFileName("a/b.SVG"));
    EXPECT_FALSE(IsPlotFileName("run.pdf"));
    // The bare word has no dot, so it is a name without an ending.
    EXPECT_FALSE(IsPlotFileName("svg"));
}

TEST(PlotAxis, RoundTicksCoverTheRange) {
    // The wanted number of ticks guides the step and is not met exactly. For 10.93 to 12.71 with 6
    // wanted, 1.78 / 6 is about 0.3, the step becomes 0.5 and the ends move out to 10.5 and 13.
    // Asking for 10 gives 0.2 and a closer fit. The case 12 to 12 has no width and must still
    // yield a usable axis around the value.
    const struct {
        double low, high;
        int ticks;
        double axisLow, axisHigh, step;
    } cases[] = {
        {0, 113, 8, 0, 120, 20},
        {10.93, 12.71, 6, 10.5, 13, 0.5},
        {10.93, 12.71, 10, 10.8, 12.8, 0.2},
        {0, 1, 8, 0, 1, 0.2},
        {0, 41, 6, 0, 50, 10},
        {12, 12, 6, 10.5, 13.5, 0.5},
        {0.001, 0.0093, 4, 0, 0.01, 0.005},
    };
    for (const auto& c : cases) {
        const PlotAxis axis = NiceAxis(c.low, c.high, c.ticks);
        EXPECT_NEAR(axis.low, c.axisLow, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(axis.high, c.axisHigh, 1e-9) << c.low << ".." << c.high;
        EXPECT_NEAR(axis.step, c.step, 1e-12) << c.low << ".." << c.high;
        // These two have no tolerance: an end that rounding left a hair inside the range would put
        // a data point off the axis.
        EXPECT_LE(axis.low, c.low);
        EXPECT_GE(axis.high, c.high);
    }
    // A step of 0.5 needs one decimal in its labels, a step of 10 none.
    EXPECT_EQ(TickDecimals(NiceAxis(10.93, 12.71, 6)), 1);
    EXPECT_EQ(TickDecimals(NiceAxis(0, 41, 6)), 0);
}

}  // namespace
}  // namespace pelmora::ctl
