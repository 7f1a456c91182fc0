#include "chart/ReadoutLines.h"

#include <QFontMetrics>
#include <QPainter>

namespace pelmora {
namespace {

const QString kPartGap = QStringLiteral("   ");

}  // namespace

ReadoutLines::ReadoutLines(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(0);
}

void ReadoutLines::SetText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    breakLines();
    update();
}

void ReadoutLines::breakLines() {
    const QFontMetrics metrics(font());
    QStringList lines;
    for (const QString& line : text_.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString current;
        for (const QString& part : line.split(kPartGap)) {
            const QString joined = current.isEmpty() ? part : current + kPartGap + part;
            if (!current.isEmpty() && metrics.horizontalAdvance(joined) > width()) {
                lines.append(current);
                current = part;
            } else {
                current = joined;
            }
        }
        lines.append(current);
    }
    const bool taller = lines.size() != lines_.size();
    lines_ = lines;
    if (taller) setFixedHeight(static_cast<int>(lines_.size()) * metrics.lineSpacing());
}

void ReadoutLines::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    painter.setPen(palette().color(QPalette::WindowText));
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        painter.drawText(QPoint(0, static_cast<int>(i) * metrics.lineSpacing() + metrics.ascent()), lines_[i]);
    }
}

void ReadoutLines::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    breakLines();
}

}  // namespace pelmora
