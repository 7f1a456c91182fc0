#include "app/WheelOnlyWithFocus.h"

#include <QComboBox>
#include <QEvent>

namespace pelmora {
namespace {

class WheelFilter : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return false;
        auto* box = static_cast<QComboBox*>(watched);
        if (box->hasFocus()) return false;
        // Left unaccepted, the wheel goes on to whatever lies beneath the box.
        event->ignore();
        return true;
    }
};

}  // namespace

void TakeWheelOnlyWithFocus(QComboBox* box) {
    // The default policy would hand the focus to the box on the first turn of the wheel.
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(new WheelFilter(box));
}

}  // namespace pelmora
