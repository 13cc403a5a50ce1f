#pragma once
#include "design/Theme.h"

#include <QWidget>

namespace halvo {

// A plain area in one colour role of the theme, with rounded corners when
// given a radius. It picks the colour when it paints, so it follows every
// switch of appearance (a style sheet would keep the colour it was built with).
class ThemedFill : public QWidget {
    Q_OBJECT
public:
    explicit ThemedFill(ColorRole role, qreal radius = 0, QWidget *parent = nullptr);

    ColorRole colorRole() const { return _role; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorRole _role;
    qreal _radius;
};

} // namespace halvo
