#include "app/CircleShape.h"

#include <QPainter>

namespace pelmora {
namespace {

// Red sits in the lowest byte; the top byte plays no part.
QColor ColourOfValue(std::uint32_t value) {
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

}  // namespace

CircleShape::CircleShape(QWidget* parent) : QWidget(parent) {}

void CircleShape::setFillColour(std::uint32_t colour) {
    fillColour_ = colour;
    update();
}

void CircleShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(ColourOfValue(fillColour_));
    // Half a pixel in, so the one-pixel outline lies inside the square.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace pelmora
