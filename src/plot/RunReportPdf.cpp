/*
 * Lays a report out on PDF pages in memory: title, first sections, plot, remaining sections.
 * PageFlow keeps the one position they share, y, which each drawn line or image moves down and a
 * new page sets back to 0. The painter must be active on the writer before a PageFlow is made, and
 * must be ended before the bytes are taken.
 */
#include "plot/RunReportPdf.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include "plot/PaintedFile.h"

namespace pelmora::ctl {

namespace {

// Also the unit of every distance below: A4 less its 18 mm margins is about 986 x 1480 dots.
constexpr int kDotsPerInch = 144;

// Without ligatures, so that the text taken from the PDF (a run id with "ff" in it, "cutoff")
// is the text written: a spacing too small to see turns them off.
QFont TextFont(const char* family, int points, QFont::Weight weight = QFont::Normal) {
    QFont font(family, points, weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.1);
    return font;
}

// Draws line after line from the top of a page, and starts the next page where one would not
// fit.
class PageFlow {
  public:
    // The page size is taken once, from the painter's viewport, so the layout has to be set before
    // painting begins.
    PageFlow(QPdfWriter& writer, QPainter& painter)
        : writer(writer), p(painter), height(painter.viewport().height()),
          width(painter.viewport().width()) {}

    void Title(const std::string& text) {
        Line(text, TextFont("DejaVu Sans", 16, QFont::Bold));
        y += 8;
    }

    void Section(const ReportSection& section) {
        y += 10;
        Line(section.heading, TextFont("DejaVu Sans", 11, QFont::Bold));
        const QFont font = section.monospace ? TextFont("DejaVu Sans Mono", 8) : TextFont("DejaVu Sans", 9);
        for (const std::string& line : section.lines) Line(line, font);
    }

    void Image(const QImage& image) {
        // Fills the page's width and keeps the proportions: 1200 x 800 pixels on 986 dots become
        // about 657 high. The image must not be null, or this divides by zero.
        const double scaled = image.height() * static_cast<double>(width) / image.width();
        Room(scaled);
        p.drawImage(QRectF(0, y, width, scaled), image);
        y += scaled;
    }

  private:
    void Room(double needed) {
        // At the top of a page nothing is gained by another one: without the test for 0, something
        // taller than a page would leave a blank page before it.
        if (y + needed <= height || y == 0) return;
        writer.newPage();
        y = 0;
    }

    void Line(const std::string& text, const QFont& font) {
        p.setFont(font);
        // Measured for the PDF's resolution; without the device the heights would be those of a
        // screen font.
        const QFontMetricsF metrics(font, p.device());
        Room(metrics.height());
        p.setPen(Qt::black);
        // A line wider than the page is cut with an ellipsis and not wrapped, so each takes
        // exactly one line's height.
        p.drawText(QRectF(0, y, width, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(QString::fromStdString(text), Qt::ElideRight, width));
        y += metrics.height();
    }

    QPdfWriter& writer;
    QPainter& p;
    double y = 0;
    const double height;
    const double width;
};

}  // namespace

std::optional<std::string> RunReportPdfBytes(const RunReportData& data) {
    // Declared first and so destroyed last, after the painter and writer that use its fonts.
    const PaintingApplication application;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(kDotsPerInch);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter));
    writer.setTitle(QString::fromStdString(data.title));
    writer.setCreator("pelmora-ctl");
    QPainter painter;
    if (!painter.begin(&writer)) return std::nullopt;
    PageFlow flow(writer, painter);
    flow.Title(data.title);
    for (const ReportSection& section : data.first) flow.Section(section);
    if (data.plotPng) {
        const QImage image = QImage::fromData(QByteArray::fromStdString(*data.plotPng), "PNG");
        // A plot that does not decode is left out, and the report goes on without it.
        if (!image.isNull()) flow.Image(image);
    }
    for (const ReportSection& section : data.then) flow.Section(section);
    // Completes the document; the buffer does not hold a whole PDF until then.
    painter.end();
    if (buffer.data().isEmpty()) return std::nullopt;
    return buffer.data().toStdString();
}

}  // namespace pelmora::ctl
