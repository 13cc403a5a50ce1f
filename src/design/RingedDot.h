#pragma once
#include "design/Theme.h"

#include <QWidget>

namespace halvo {

// A small mark laid over a button or an avatar: a dot of one colour ringed in
// the surface colour, so that it stands out on whatever it covers. Clicks go
// through it to what lies below.
class RingedDot : public QWidget {
    Q_OBJECT
public:
    RingedDot(int size, qreal ring, ColorRole fill, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal _ring;
    ColorRole _fill;
};

} // namespace halvo
