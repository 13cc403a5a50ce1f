#pragma once
#include "design/Theme.h"
#include <QWidget>

namespace halvo {

// The product's word mark: the ring with its tail and "halvo.".
class HalvoBrand : public QWidget {
    Q_OBJECT
public:
    explicit HalvoBrand(QWidget *parent = nullptr);
};

// The ring with a short tail towards the lower right, in one colour role.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(ColorRole color = ColorRole::primary, QWidget *parent = nullptr);
    ColorRole colorRole() const { return _color; }
    void setColorRole(ColorRole color);
    QSize sizeHint() const override { return {31, 31}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ColorRole _color;
};

} // namespace halvo
