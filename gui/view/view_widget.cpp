#include "gui/view/view_widget.h"

#include <QPainter>

#include "gui/draw/draw.h"

ViewWidget::ViewWidget(QWidget* parent) : QWidget(parent) {
    // Every paint covers the whole widget, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

void ViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    const QImage* work = Draw_WorkImage();
    QRect shown;
    if (work != nullptr) {
        shown = client.intersected(work->rect());
        painter.drawImage(shown.topLeft(), *work, shown);
    }
    // A client larger than the work surface shows black beyond it.
    const QRegion rest = QRegion(client).subtracted(QRegion(shown));
    for (const QRect& r : rest)
        painter.fillRect(r, Qt::black);
}
