#pragma once
#include "design/Theme.h"

#include <QWidget>

class QTimer;

namespace halvo {

// A small turning ring for work in progress. It turns only while shown.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(int diameter = 20, ColorRole color = ColorRole::primary, QWidget *parent = nullptr);
    void setColorRole(ColorRole color);
    QSize sizeHint() const override { return {_diameter, _diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int _diameter;
    ColorRole _color;
    QTimer *_turn;
    int _angle = 0;
};

} // namespace halvo
