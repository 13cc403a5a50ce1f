#pragma once
#include <QAbstractButton>

class QVariantAnimation;

namespace halvo {

// An on/off switch: a pill track with a round thumb that slides to the end
// when on. Toggles on click and on Space like a check box.
class Switch : public QAbstractButton {
    Q_OBJECT
public:
    explicit Switch(QWidget *parent = nullptr);

    QSize sizeHint() const override { return {52, 32}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void checkStateSet() override;
    void nextCheckState() override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }

private:
    void slideTo(bool on);

    QVariantAnimation *_slide;
    qreal _position = 0; // 0 off … 1 on
};

} // namespace halvo
