#include "app/WholeReadoutText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace pelmora {
namespace {

// The line edit keeps this much room on each side of its text, beyond its contents.
constexpr int kLineEditMargin = 2;
// A readout shows a few hundred texts in a session; a day of noisy readings could give it
// thousands, which are measured afresh once this many are known.
constexpr qsizetype kRememberedTexts = 4096;

// The rectangle the line edit lays its text out in.
QRect TextArea(const QLineEdit* readout) {
    QStyleOptionFrame option;
    option.initFrom(readout);
    option.rect = readout->rect();
    option.lineWidth =
        readout->hasFrame() ? readout->style()->pixelMetric(QStyle::PM_DefaultFrameWidth,
                                                            &option, readout)
                            : 0;
    const QRect contents =
        readout->style()->subElementRect(QStyle::SE_LineEditContents, &option, readout);
    return contents.marginsRemoved(readout->textMargins())
        .adjusted(kLineEditMargin, 0, -kLineEditMargin, 0);
}

// The line edit aligns a text only while its advance and a pixel for the cursor fit; a wider
// one it scrolls, which cuts it. Ink that overhangs the advance counts as width, too.
bool Fits(const QFont& font, const QString& text, const QRect& area) {
    const QFontMetrics metrics(font);
    const QRect ink = metrics.tightBoundingRect(text);
    const int right = std::max(metrics.horizontalAdvance(text), ink.right() + 1);
    const int left = std::min(0, ink.left());
    return right - left + 1 <= area.width() && metrics.height() <= area.height();
}

// Measuring a text costs far more than the rest of a decode, and a readout shows the same few
// texts again and again: each is measured once, until the readout's style or size changes.
class TextFitter : public QObject {
  public:
    TextFitter(QLineEdit* readout, int pixelHeight)
        : QObject(readout), readout_(readout), pixelHeight_(pixelHeight) {
        readout->installEventFilter(this);
        fit();
        connect(readout, &QLineEdit::textChanged, this, &TextFitter::fit);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == readout_ &&
            (event->type() == QEvent::StyleChange || event->type() == QEvent::Resize)) {
            sizes_.clear();
            fit();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void fit() {
        const QString text = readout_->text();
        auto known = sizes_.constFind(text);
        if (known == sizes_.cend()) {
            if (sizes_.size() >= kRememberedTexts) sizes_.clear();
            known = sizes_.insert(text, measure(text));
        }
        QFont font = readout_->font();
        font.setPixelSize(*known);
        if (font != readout_->font()) readout_->setFont(font);
    }

    // The readout's own pixel size when the text fits, else the largest smaller one that does.
    int measure(const QString& text) const {
        const QRect area = TextArea(readout_);
        QFont font = readout_->font();
        int size = pixelHeight_;
        for (; size > 1; --size) {
            font.setPixelSize(size);
            if (Fits(font, text, area)) break;
        }
        return size;
    }

    QLineEdit* readout_;
    int pixelHeight_;
    QHash<QString, int> sizes_;
};

}  // namespace

void KeepTextWhole(QLineEdit* readout, int pixelHeight) {
    new TextFitter(readout, pixelHeight);
}

}  // namespace pelmora
