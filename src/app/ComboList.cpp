#include "app/ComboList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyledItemDelegate>

namespace pelmora {
namespace {

class CompactRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(option.fontMetrics.height() + 1);
        return size;
    }
};

}  // namespace

void UseCompactList(QComboBox* box) {
    // A drop-down list below the box, not a menu over it: only then does the row count hold.
    box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    box->setItemDelegate(new CompactRowDelegate(box));
    box->view()->setFont(box->font());
    const int rowHeight = box->view()->fontMetrics().height() + 1;
    const int frame = 2 * box->view()->frameWidth();
    box->setMaxVisibleItems((kOpenListHeight - box->height() - frame) / rowHeight);
}

}  // namespace pelmora
