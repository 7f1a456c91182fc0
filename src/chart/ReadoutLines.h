#pragma once

// Lines of text below the plot that change with every reading: painted as they are, without
// the layout of a label, and a new height only when the number of lines changes, so a
// reading costs a repaint of the lines it changed and nothing else. A line too long for the width
// breaks where its parts are separated by three spaces.

#include <QStringList>
#include <QWidget>
#include <vector>

namespace pelmora {

class ReadoutLines : public QWidget {
    Q_OBJECT
  public:
    // At least leastLines high, so that text coming and going does not move what is above.
    explicit ReadoutLines(QWidget* parent = nullptr, int leastLines = 0);

    void SetText(const QString& text);
    QString text() const { return text_; }
    // The lines as shown, broken to the width, joined by line feeds.
    QString shownText() const { return lines_.join(QLatin1Char('\n')); }
    // Empties the lines and keeps the height, which the next text is likely to need again.
    void clear();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void breakLines();
    void updateChangedLines(const QStringList& before);
    static QStringList LinesOf(const QString& text, const std::vector<qsizetype>& partsPerLine);

    QString text_;
    QStringList lines_;
    std::vector<qsizetype> partsPerLine_;
    int leastLines_;
};

}  // namespace pelmora
