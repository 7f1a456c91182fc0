/*
 * Writes the chart window's contents to a file, as CSV readings or as an SVG or PNG picture. Both
 * exports open a QSaveFile, let a writer fill it and pass the outcome to Commit, which either puts
 * the new file in place or abandons it. Picture lays out caption, chart and readout once and
 * paints them through any QPainter, so SVG and PNG share one layout.
 */
#include "chart/ChartExport.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetrics>
#include <QStringList>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>

#include "chart/SvgTextRuns.h"
#include "history/SampleCsv.h"

namespace pelmora {
namespace {

constexpr int kPad = 8;
constexpr int kSwatch = 14;

// Until commit succeeds, the data sits in a temporary file and a file already at the path stays as
// it was. The reason is read before cancelWriting, which can change the file's error state.
std::optional<QString> Commit(QSaveFile& file, bool written) {
    if (!written) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit()) return file.errorString();
    return std::nullopt;
}

// The families an SVG names, so that the PNG and any renderer of the SVG measure alike.
QFont CaptionFont(const QWidget& chart) {
    QFont font = chart.font();
    QStringList families;
    for (const QString& family : QString::fromLatin1(kSvgFontFamilies).split(QLatin1Char(','))) {
        families << family.trimmed();
    }
    font.setFamilies(families);
    return font;
}

// The picture: caption lines above the chart, the readout below, on white.
class Picture {
  public:
    // line_ is measured from font_, which works because font_ is declared first and so initialised
    // first. A readout of "a\nb" counts as 2 lines and an empty one as 0. Chart and caption are
    // held by reference and must outlive the picture.
    Picture(QWidget& chart, const PictureCaption& caption)
        : chart_(chart), caption_(caption), font_(CaptionFont(chart)), line_(QFontMetrics(font_).height()) {
        readoutLines_ = caption.readout.isEmpty() ? 0 : static_cast<int>(caption.readout.count('\n')) + 1;
    }

    // With a text line of 15 pixels, a chart 400 high and a two-line readout, the height is 46 +
    // 400 + 30 + 8 = 484; without a readout it is 446.
    QSize size() const {
        return {chart_.width(), top() + chart_.height() + readoutLines_ * line_ + (readoutLines_ > 0 ? kPad : 0)};
    }

    void paint(QPainter& p) const {
        // The fill comes first and covers the whole picture, since a new QImage holds undefined
        // pixels.
        p.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
        QFont bold = font_;
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(Qt::black);
        p.drawText(QRect(kPad, kPad, chart_.width() - 2 * kPad, line_), Qt::AlignLeft, caption_.title);
        p.setFont(font_);
        int x = kPad;
        const int y = kPad + line_ + kPad / 2;
        for (const PictureCaption::Entry& e : caption_.legend) {
            // The swatch is centred on the text line, while the text itself is placed by its
            // baseline, hence the ascent below.
            p.fillRect(QRect(x, y + (line_ - kSwatch) / 2, kSwatch, kSwatch), e.colour);
            x += kSwatch + 4;
            p.setPen(e.colour);
            p.drawText(QPoint(x, y + QFontMetrics(font_).ascent()), e.text);
            x += QFontMetrics(font_).horizontalAdvance(e.text) + 2 * kPad;
        }
        p.save();
        p.translate(0, top());
        // Without the DrawWindowBackground flag, the chart widget's own window background is not
        // painted over the white.
        chart_.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
        // Undoes the shift, because the readout's rectangle is given in coordinates of the whole
        // picture.
        p.restore();
        p.setPen(Qt::black);
        p.drawText(QRect(kPad, top() + chart_.height(), chart_.width() - 2 * kPad, readoutLines_ * line_ + kPad),
                   Qt::AlignLeft | Qt::AlignTop, caption_.readout);
    }

  private:
    // Room for the title and legend lines with padding. size and paint both use it, so the chart's
    // place and the total height agree.
    int top() const { return kPad + 2 * line_ + kPad; }

    QWidget& chart_;
    const PictureCaption& caption_;
    QFont font_;
    int line_;
    int readoutLines_ = 0;
};

bool WriteSvg(const Picture& picture, int dotsPerInch, const QString& title, QSaveFile& file) {
    // The drawing goes to memory first, because JoinSvgTextRuns works on the complete document.
    QBuffer drawn;
    drawn.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&drawn);
    // Texts take the size in pixels they have on the screen, as in the PNG.
    svg.setResolution(dotsPerInch);
    svg.setSize(picture.size());
    svg.setViewBox(QRect(QPoint(0, 0), picture.size()));
    svg.setTitle(title);
    QPainter painter;
    if (!painter.begin(&svg)) return false;
    picture.paint(painter);
    // Ending the painter makes the generator write out its document, so the buffer must not be
    // read before this.
    if (!painter.end()) return false;
    const QByteArray document = JoinSvgTextRuns(drawn.data());
    return file.write(document) == document.size();
}

bool WritePng(const Picture& picture, QSaveFile& file) {
    QImage image(picture.size(), QImage::Format_RGB32);
    QPainter painter;
    // Fails for an image without pixels, such as one of zero width, so no PNG is written then.
    if (!painter.begin(&image)) return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    picture.paint(painter);
    painter.end();
    return image.save(&file, "PNG");
}

}  // namespace

std::optional<QString> ExportCsv(const SampleHistory& history, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    return Commit(file, WriteCsv(history, file));
}

std::optional<QString> ExportPicture(QWidget& chart, const PictureCaption& caption, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return file.errorString();
    const Picture picture(chart, caption);
    const bool svg = path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    // The screen's vertical resolution goes to the SVG, so font sizes given in points come out at
    // the pixel size they have in the window.
    return Commit(file, svg ? WriteSvg(picture, chart.logicalDpiY(), caption.title, file) : WritePng(picture, file));
}

}  // namespace pelmora
