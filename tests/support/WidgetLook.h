#pragma once

// What an operator sees of a widget, read off the real widget: the tooltip it shows when the
// mouse rests on it, and the colour its text is drawn in.

#include <QColor>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QImage>
#include <QWidget>
#include <array>

namespace pelmora::test {

// The tooltip the widget shows now, asked for as the mouse resting on it asks.
inline QString ToolTipNow(QWidget* widget) {
    const QPoint at = widget->rect().center();
    QHelpEvent event(QEvent::ToolTip, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
    return widget->toolTip();
}

inline const QColor kBlueText(0, 0, 255);
inline const QColor kGreyText(128, 128, 128);
inline const QColor kRedText(255, 0, 0);
inline const QColor kAmberText(224, 128, 0);

// Which of blue, amber, grey and red the widget draws most of: its text colour, the ink's smoothed
// edges aside. Invalid when it draws none of them.
inline QColor TextColourOf(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    const std::array<QColor, 4> colours{kBlueText, kAmberText, kGreyText, kRedText};
    std::array<int, 4> pixels{};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            for (std::size_t i = 0; i < colours.size(); ++i) pixels[i] += pixel == colours[i].rgb();
        }
    }
    std::size_t most = 0;
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        if (pixels[i] > pixels[most]) most = i;
    }
    return pixels[most] > 0 ? colours[most] : QColor();
}

}  // namespace pelmora::test
