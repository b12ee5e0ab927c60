// Two small widgets of the file chooser. Interface thread.
//
//   ChooserNameDelegate  list entries as wide as the list, long names shortened in the
//                        middle, the whole name as a tool tip when it is shortened
//   ChooserInfoPanel     the information panel: a label whose lines also break inside a word
//                        that is longer than the panel is wide (file names)
#pragma once

#include <QLabel>
#include <QStyledItemDelegate>

class ChooserNameDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

class ChooserInfoPanel : public QLabel {
    Q_OBJECT

  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override;
};
