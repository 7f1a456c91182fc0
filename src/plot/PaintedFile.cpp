/*
 * Runs a caller's draw function on a painter in memory and gives back the finished SVG or PNG
 * bytes. PictureBytes first sees to it that a Qt GUI application exists, then picks one of two
 * helpers by the path's ending. Both give draw the same coordinates, so one function serves both
 * formats.
 */
#include "plot/PaintedFile.h"

#include <QBuffer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QSvgGenerator>
#include <cstdio>
#include <memory>

namespace pelmora::ctl {

namespace {

// A PNG has twice the pixels of the picture's size, for a sharp look on a screen.
constexpr int kPngScale = 2;

// Qt's notes on the desktop session (a missing runtime directory and the like) are no
// concern of a plot; stderr carries pelmora-ctl's own lines.
void OnlyCriticalMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Named one by one: QtInfoMsg has a higher number than QtFatalMsg, so a test by size would let
    // info through.
    if (type == QtCriticalMsg || type == QtFatalMsg) {
        std::fprintf(stderr, "pelmora-ctl: %s\n", qPrintable(message));
    }
}

std::optional<QByteArray> SvgBytes(PictureSize size, const PictureText& text,
                                   const std::function<void(QPainter&)>& draw) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(size.width, size.height));
    svg.setViewBox(QRect(0, 0, size.width, size.height));
    svg.setTitle(QString::fromStdString(text.title));
    svg.setDescription(QString::fromStdString(text.description));
    QPainter painter;
    if (!painter.begin(&svg)) return std::nullopt;
    draw(painter);
    // The generator writes the document out when painting ends, so the buffer is read after this.
    painter.end();
    return buffer.data();
}

std::optional<QByteArray> PngBytes(PictureSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size.width * kPngScale, size.height * kPngScale, QImage::Format_RGB32);
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::white);
    QPainter painter(&image);
    // A 600 x 400 picture has 1200 x 800 pixels here, while draw still works in 600 x 400.
    painter.scale(kPngScale, kPngScale);
    draw(painter);
    painter.end();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return buffer.data();
}

}  // namespace

PaintingApplication::PaintingApplication() {
    // Static, since QGuiApplication keeps using argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "pelmora-ctl";
    static char* argv[] = {name, nullptr};
    // An application that is already there is used but not owned: app stays null and the
    // destructor leaves it alone.
    if (QGuiApplication::instance() != nullptr) return;
    qInstallMessageHandler(OnlyCriticalMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = std::make_unique<QGuiApplication>(argc, argv);
}

// Defined where QGuiApplication is a complete type, which unique_ptr needs to delete it.
PaintingApplication::~PaintingApplication() = default;

std::optional<std::string> PictureBytes(const std::string& path, PictureSize size,
                                        const PictureText& text,
                                        const std::function<void(QPainter&)>& draw) {
    const PaintingApplication application;
    // "run.SVG" gives SVG; another ending, or none, gives PNG.
    const bool svg = QFileInfo(QString::fromStdString(path)).suffix().toLower() == "svg";
    const auto bytes = svg ? SvgBytes(size, text, draw) : PngBytes(size, draw);
    if (!bytes || bytes->isEmpty()) return std::nullopt;
    return bytes->toStdString();
}

}  // namespace pelmora::ctl
