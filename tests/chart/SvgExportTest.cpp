// The chart's SVG as another renderer draws it: rsvg-convert, Debian's librsvg, which browsers
// and drawing programs agree with. Its texts do not overlap, and they stand where Qt's own
// rendering of the same picture has them.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../history/HistoryFixtures.h"
#include "chart/ChartExport.h"
#include "chart/ChartView.h"
#include "chart/ChartWindow.h"
#include "chart/SvgTextRuns.h"
#include "history/SampleClock.h"
#include "history/SampleHistory.h"

namespace pelmora {
namespace {

// The part of a picture where it differs from another of the same size.
QRect Differing(const QImage& a, const QImage& b) {
    // A null rectangle united with another gives that other, so the box starts at the first
    // differing pixel, and equal images return an empty one.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// The box of the dark ink in a band of rows.
QRect InkIn(const QImage& image, int fromY, int toY) {
    QRect box;
    for (int y = fromY; y < toY; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Coloured text counts as ink too: pure blue has a grey value of 39 and pure red 87.
            // Faint antialiased edges fall out.
            if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

// Holds a shown chart window with 200 readings and a caption for each test, and hands SVG text to
// rsvg-convert to get pixels back. Members are destroyed in reverse order, so the window goes
// before the history and clock it was built from, and the directory last.
class SvgExport : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Has to be set before the window is built, so that configuration looked up through this
        // variable comes from the empty temporary directory and not from the user's own.
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        for (std::int64_t n = 0; n < 200; ++n) history.Append(test::Reading(n, n == 0));
        window = std::make_unique<ChartWindow>(history, clock);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        for (std::size_t q = 0; q < 4; ++q) window->ShowQuantity(q);
        window->SampleAdded();
        caption.title = QStringLiteral("曲线  2027-01-15 00:21:40 至 00:31:40  (0:10:00)");
        caption.legend = {{QStringLiteral("电压 (V)"), Qt::blue}, {QStringLiteral("电流 (A)"), Qt::red},
                          {QStringLiteral("功率* (W)"), Qt::darkGreen}};
        caption.readout = QStringLiteral("A 2027-01-15 00:25:00   电压 12.0 V   电流 2.99 A");
    }

    // What rsvg-convert draws of svg, at the picture's own size.
    QImage Rendered(const QByteArray& svg, const QSize& size) {
        // Both names are reused, so each call overwrites the files of the one before.
        const QString in = dir.filePath(QStringLiteral("in.svg"));
        const QString out = dir.filePath(QStringLiteral("out.png"));
        QFile file(in);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(svg) == svg.size());
        // Closing flushes the buffered bytes; the other process could otherwise read a file cut
        // short.
        file.close();
        QProcess rsvg;
        // The forced width and height make the result comparable pixel by pixel with Qt's PNG. The
        // white background matters because RGB32 has no alpha: unpainted areas could otherwise
        // turn black and count as ink.
        rsvg.start(QStringLiteral("rsvg-convert"),
                   {QStringLiteral("-w"), QString::number(size.width()), QStringLiteral("-h"),
                    QString::number(size.height()), QStringLiteral("-b"), QStringLiteral("white"),
                    in, QStringLiteral("-o"), out});
        EXPECT_TRUE(rsvg.waitForFinished(20'000));
        EXPECT_EQ(rsvg.exitCode(), 0) << rsvg.readAllStandardError().toStdString();
        return QImage(out).convertToFormat(QImage::Format_RGB32);
    }

    QTemporaryDir dir;
    SampleHistory history;
    SampleClock clock;
    std::unique_ptr<ChartWindow> window;
    PictureCaption caption;
};

TEST_F(SvgExport, EachLineOfTextIsOneElementInFamiliesThatExist) {
    const QString path = dir.filePath(QStringLiteral("chart.svg"));
    // The returned optional holds a value only on failure, so an empty one means the picture was
    // written.
    ASSERT_FALSE(ExportPicture(*window->findChild<ChartView*>(), caption, path).has_value());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(file.readAll());
    // The brackets on both sides make this match only when the whole title is the content of a
    // single element; a title split into several runs would fail.
    EXPECT_TRUE(svg.contains(QStringLiteral(">") + caption.title + QStringLiteral("</text>")));
    EXPECT_TRUE(svg.contains(QStringLiteral(">电压 (V)</text>")));
    EXPECT_FALSE(svg.contains(QStringLiteral("\"Sans Serif\"")));
    const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
    for (auto it = family.globalMatch(svg); it.hasNext();) {
        EXPECT_EQ(it.next().captured(1), QLatin1String(kSvgFontFamilies));
    }
}

// Each text alone against the picture without texts gives its box as librsvg draws it.
TEST_F(SvgExport, NoTwoTextsOverlapAndTheCaptionStandsWhereQtDrawsIt) {
    const QString svgPath = dir.filePath(QStringLiteral("chart.svg"));
    const QString pngPath = dir.filePath(QStringLiteral("chart.png"));
    ChartView& view = *window->findChild<ChartView*>();
    ASSERT_FALSE(ExportPicture(view, caption, svgPath).has_value());
    ASSERT_FALSE(ExportPicture(view, caption, pngPath).has_value());
    const QImage qt = QImage(pngPath).convertToFormat(QImage::Format_RGB32);
    QFile file(svgPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString svg = QString::fromUtf8(file.readAll());

    // Matches only elements without nested tags, since the content may not hold a "<".
    const QRegularExpression text(QStringLiteral(R"(<text[^>]*>[^<]*</text>)"));
    std::vector<QRegularExpressionMatch> texts;
    for (auto it = text.globalMatch(svg); it.hasNext();) texts.push_back(it.next());
    ASSERT_GT(texts.size(), 10u);
    // Rebuilds the SVG with all texts cut out but the one at index keep; nullopt equals no index,
    // so it drops them all. With three texts and keep = 1, the first and third go, and everything
    // between and after them stays. The offsets count QString characters, hence the conversion to
    // UTF-8 only at the end.
    const auto without = [&](std::optional<std::size_t> keep) {
        QString out;
        qsizetype copied = 0;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            out += svg.mid(copied, texts[i].capturedStart() - copied);
            if (keep == i) out += texts[i].captured(0);
            copied = texts[i].capturedEnd();
        }
        return (out + svg.mid(copied)).toUtf8();
    };
    const QImage bare = Rendered(without(std::nullopt), qt.size());
    std::vector<std::pair<QRect, QString>> boxes;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const QRect box = Differing(bare, Rendered(without(i), qt.size()));
        // A text that leaves no pixels, such as a blank one, has no box to compare. The two
        // section calls strip the tags, leaving the content for the failure message.
        if (!box.isEmpty()) boxes.emplace_back(box, texts[i].captured(0).section('>', 1).section('<', 0, 0));
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // Starting at i + 1 takes each pair once and never a text against itself.
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            EXPECT_FALSE(boxes[i].first.intersects(boxes[j].first))
                << "\"" << boxes[i].second.toStdString() << "\" and \"" << boxes[j].second.toStdString()
                << "\" overlap";
        }
    }

    // The title line: librsvg's ink where Qt's is, give or take a few pixels.
    const QImage rendered = Rendered(svg.toUtf8(), qt.size());
    // Rows 0 to 21 hold the title line; both images are measured over the same band.
    const QRect qtTitle = InkIn(qt, 0, 22);
    const QRect rsvgTitle = InkIn(rendered, 0, 22);
    ASSERT_FALSE(qtTitle.isEmpty());
    EXPECT_NEAR(rsvgTitle.left(), qtTitle.left(), 3);
    EXPECT_NEAR(rsvgTitle.height(), qtTitle.height(), 4);
    // The width tolerance grows with the title, as small differences in glyph advance add up along
    // a line: a title 400 pixels wide may differ by 50.
    EXPECT_NEAR(rsvgTitle.width(), qtTitle.width(), qtTitle.width() / 8);
}

}  // namespace
}  // namespace pelmora
