#include "control/ToolTipOnDemand.h"

#include <QCursor>
#include <QEvent>
#include <QHelpEvent>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <utility>

namespace pelmora {
namespace {

// An open tooltip tells the time since things happened: it is made afresh this often.
constexpr int kRefreshMs = 1000;

class ToolTipMaker : public QObject {
  public:
    ToolTipMaker(QWidget* target, QObject* owner, std::function<QString()> text)
        : QObject(owner), target_(target), text_(std::move(text)) {
        refresh_.setInterval(kRefreshMs);
        connect(&refresh_, &QTimer::timeout, this, [this] { refresh(); });
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget shows its toolTip() once this filter has let the event through.
        if (watched == target_ && event->type() == QEvent::ToolTip) {
            target_->setToolTip(text_());
            shownAt_ = static_cast<QHelpEvent*>(event)->globalPos();
            shown_ = target_->toolTip();
            refresh_.start();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    // Only the tooltip this target opened, as long as it is open, is made afresh.
    void refresh() {
        if (!QToolTip::isVisible() || QToolTip::text() != shown_) {
            refresh_.stop();
            return;
        }
        target_->setToolTip(text_());
        shown_ = target_->toolTip();
        if (shown_.isEmpty()) {
            QToolTip::hideText();
            refresh_.stop();
            return;
        }
        QToolTip::showText(shownAt_, shown_, target_);
    }

    QWidget* target_;
    std::function<QString()> text_;
    QTimer refresh_;
    QPoint shownAt_;
    QString shown_;
};

}  // namespace

void ShowToolTipOnDemand(QWidget* target, QObject* owner, std::function<QString()> text) {
    target->installEventFilter(new ToolTipMaker(target, owner, std::move(text)));
}

}  // namespace pelmora
