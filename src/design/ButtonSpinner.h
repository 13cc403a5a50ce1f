#pragma once
#include <QColor>
#include <QPointF>
#include <QVariantAnimation>

class QPainter;
class QWidget;

namespace halvo {

// The turning ring that a round icon button shows in place of its glyph while
// its action runs: three quarters of a circle, one turn a second. The button
// owns it and asks it to paint; it repaints the button on every step.
class ButtonSpinner {
public:
    explicit ButtonSpinner(QWidget *button);

    void setSpinning(bool spinning);
    bool isSpinning() const { return _spinning; }

    // The ring `diameter` pixels across around `centre`, its stroke inside.
    void paint(QPainter &painter, QPointF centre, int diameter, const QColor &color) const;

private:
    QWidget *_button;
    QVariantAnimation _turn;
    bool _spinning = false;
};

} // namespace halvo
