#pragma once

// A picture painted in memory as SVG or PNG by the file's ending, or a PDF document, so
// that the caller writes the bytes, checks every write and replaces the file whole; a
// painter that wrote to the file itself would leave half a file on a full disk.

#include <QPainter>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QGuiApplication;

namespace pelmora::ctl {

struct PictureSize {
    int width;
    int height;
};

struct PictureText {
    std::string title;
    std::string description;
};

// Nothing when it cannot be painted.
std::optional<std::string> PictureBytes(const std::string& path, PictureSize size,
                                        const PictureText& text,
                                        const std::function<void(QPainter&)>& draw);

// Fonts need a GUI application: while this lives there is one, without a display, with
// Qt's notes on the desktop session kept off stderr.
class PaintingApplication {
  public:
    PaintingApplication();
    ~PaintingApplication();
    PaintingApplication(const PaintingApplication&) = delete;
    PaintingApplication& operator=(const PaintingApplication&) = delete;

  private:
    std::unique_ptr<QGuiApplication> app;
};

}  // namespace pelmora::ctl
