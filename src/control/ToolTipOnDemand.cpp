#include "control/ToolTipOnDemand.h"

#include <QEvent>
#include <QWidget>
#include <utility>

namespace pelmora {
namespace {

class ToolTipMaker : public QObject {
  public:
    ToolTipMaker(QWidget* target, QObject* owner, std::function<QString()> text)
        : QObject(owner), target_(target), text_(std::move(text)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget shows its toolTip() once this filter has let the event through.
        if (watched == target_ && event->type() == QEvent::ToolTip) target_->setToolTip(text_());
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* target_;
    std::function<QString()> text_;
};

}  // namespace

void ShowToolTipOnDemand(QWidget* target, QObject* owner, std::function<QString()> text) {
    target->installEventFilter(new ToolTipMaker(target, owner, std::move(text)));
}

}  // namespace pelmora
