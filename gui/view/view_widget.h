// The main window's client area: a widget that shows the client-sized top-left part of the
// drawing layer's work surface. Drawing happens elsewhere (the view, through Draw_*);
// Draw_Present repaints this widget. It handles no input: the main window routes mouse and
// key events.
#pragma once

#include <QWidget>

class ViewWidget : public QWidget {
    Q_OBJECT

  public:
    explicit ViewWidget(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
