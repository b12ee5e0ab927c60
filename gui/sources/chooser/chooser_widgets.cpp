// Two small widgets of the file chooser.
#include "gui/sources/chooser/chooser_widgets.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextOption>
#include <QToolTip>

// A list in list mode lays its entries out as wide as the widest name, so long names would
// run out of sight to the right. With a narrow size hint every entry gets the list's width,
// and the view shortens what does not fit.
QSize ChooserNameDelegate::sizeHint(const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(option.decorationSize.width());
    return size;
}

bool ChooserNameDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QRect text_area = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
    if (item.fontMetrics.horizontalAdvance(item.text) > text_area.width()) {
        QToolTip::showText(event->globalPos(), item.text, view);
    } else {
        QToolTip::hideText();
    }
    return true;
}

void ChooserInfoPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const int space = margin();
    const QRect area = contentsRect().adjusted(space, space, -space, -space);
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.setClipRect(area);
    painter.drawText(QRectF(area), text(), option);
}
