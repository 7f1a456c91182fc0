/*
 * Shows a text as lines broken to the widget's width and repaints as little as it can. SetText
 * reuses the last breaks, kept as counts in partsPerLine_, when the new text has the same shape,
 * and then repaints just the lines that differ; otherwise breakLines measures afresh. A resize
 * measures again as well. Painting and partial updates share one grid, a line spacing per entry of
 * lines_.
 */
#include "chart/ReadoutLines.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace pelmora {
namespace {

const QString kPartGap = QStringLiteral("   ");

}  // namespace

ReadoutLines::ReadoutLines(QWidget* parent, int leastLines) : QWidget(parent), leastLines_(leastLines) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setFixedHeight(leastLines_ * QFontMetrics(font()).lineSpacing());
}

void ReadoutLines::clear() {
    text_.clear();
    lines_.clear();
    partsPerLine_.clear();
    update();
}

void ReadoutLines::SetText(const QString& text) {
    if (text == text_) return;
    // Taken before lines_ is replaced, as updateChangedLines compares old with new.
    const QStringList before = lines_;
    // Digits are all of one width: a text as long as the last, in as many parts, breaks
    // where the last one did, without measuring it again.
    const bool sameShape = text.size() == text_.size() && text.count(kPartGap) == text_.count(kPartGap) &&
                           text.count(QLatin1Char('\n')) == text_.count(QLatin1Char('\n'));
    text_ = text;
    if (sameShape && !partsPerLine_.empty()) {
        lines_ = LinesOf(text_, partsPerLine_);
        updateChangedLines(before);
    } else {
        breakLines();
        update();
    }
}

// Most readings change a figure or two: the lines that stayed as they were are not painted again.
void ReadoutLines::updateChangedLines(const QStringList& before) {
    const int spacing = QFontMetrics(font()).lineSpacing();
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        if (i < before.size() && before[i] == lines_[i]) continue;
        update(0, static_cast<int>(i) * spacing, width(), spacing);
    }
}

QStringList ReadoutLines::LinesOf(const QString& text, const std::vector<qsizetype>& partsPerLine) {
    QStringList lines;
    QStringList parts;
    // The parts of all lines go into one flat list, and the counts alone say where a line ends:
    // counts 2 and 1 over parts a, b, c give a line of a and b, then one of c. Line feeds need no
    // mark, since breakLines closes a count at each.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) parts += line.split(kPartGap);
    qsizetype at = 0;
    for (qsizetype count : partsPerLine) {
        lines.append(parts.mid(at, count).join(kPartGap));
        at += count;
    }
    return lines;
}

void ReadoutLines::breakLines() {
    const QFontMetrics metrics(font());
    QStringList lines;
    partsPerLine_.clear();
    for (const QString& line : text_.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QString current;
        qsizetype parts = 0;
        for (const QString& part : line.split(kPartGap)) {
            const QString joined = current.isEmpty() ? part : current + kPartGap + part;
            // A part wider than the widget stays alone on its line, because parts > 0 prevents a
            // break before the first one. With a width of 100 and a gap of 9, parts of 60 and 30
            // share a line at 99, and a third of 50 starts the next.
            if (parts > 0 && metrics.horizontalAdvance(joined) > width()) {
                lines.append(current);
                partsPerLine_.push_back(parts);
                current = part;
                parts = 1;
            } else {
                current = joined;
                ++parts;
            }
        }
        lines.append(current);
        partsPerLine_.push_back(parts);
    }
    lines_ = lines;
    const int height = std::max(static_cast<int>(lines_.size()), leastLines_) * metrics.lineSpacing();
    // A new height can bring a resize event and so another call of this method; it then finds the
    // height already right and stops there.
    if (height != this->height() || height != minimumHeight()) setFixedHeight(height);
}

void ReadoutLines::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QFontMetrics metrics(font());
    painter.setPen(palette().color(QPalette::WindowText));
    const int spacing = metrics.lineSpacing();
    for (qsizetype i = 0; i < lines_.size(); ++i) {
        // The event's rectangle bounds everything to be painted, so unchanged lines between two
        // changed ones are drawn too.
        if (!event->rect().intersects(QRect(0, static_cast<int>(i) * spacing, width(), spacing))) continue;
        painter.drawText(QPoint(0, static_cast<int>(i) * metrics.lineSpacing() + metrics.ascent()), lines_[i]);
    }
}

void ReadoutLines::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    breakLines();
}

}  // namespace pelmora
