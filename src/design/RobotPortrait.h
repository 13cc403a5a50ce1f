#pragma once
#include "data/Clock.h"
#include "domain/AvatarDesign.h"

#include <QCoroTask>
#include <QWidget>

class QPainter;

namespace halvo {

// Whether the app keeps still: no blinking robots. Process-wide, off at start;
// set from the app's settings, since the desktop offers no such query itself.
bool reduceMotion();
void setReduceMotion(bool reduce);

namespace detail {
// Tells living portraits that the motion setting changed.
class MotionSetting : public QObject {
    Q_OBJECT
public:
    static MotionSetting &instance();
    bool reduce = false;
signals:
    void changed();
};
} // namespace detail

// One robot: the base picture of the design's kind with the face painted over
// it. With `animate` on it blinks twice every 2.8 seconds, but only while it is
// shown, the app is in the foreground and motion is not reduced.
class RobotPortrait : public QWidget {
    Q_OBJECT
public:
    static constexpr int cycleMillis = 2800;

    RobotPortrait(const AvatarDesign &design, double size, bool animate, QWidget *parent = nullptr,
                  Clock &clock = systemClock());

    const AvatarDesign &design() const { return _design; }
    double portraitSize() const { return _size; }
    bool animate() const { return _animate; }

    void setDesign(const AvatarDesign &design);
    void setPortraitSize(double size);
    void setAnimate(bool animate);

    bool isBlinking() const { return _blinking; }
    // Position in the blink cycle by the clock, 0 ≤ value < 1; 0 while still.
    double blinkValue() const;

    QSize sizeHint() const override;

    // Paints a robot into (0, 0, size) of `painter` as a portrait of that size
    // draws itself, on a device of `ratio` pixels per point. For rows that
    // draw a still robot without a widget of its own.
    static void paint(QPainter &painter, const AvatarDesign &design, double size, qreal ratio, double blinkValue = 0);
    // A still robot as paint() draws it, made once for each design, size and
    // ratio and then copied: rows that show many robots draw them from it.
    static QPixmap still(const AvatarDesign &design, double size, qreal ratio);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync(bool shown);
    void startBlink();
    void stopBlink();
    QCoro::Task<void> runBlink(quint64 generation);
    static QPixmap basePicture(AvatarKind base, double size, qreal ratio);

    AvatarDesign _design;
    double _size;
    bool _animate;
    Clock &_clock;
    bool _resumed;
    bool _blinking = false;
    qint64 _blinkStartMicros = 0;
    // Bumped on every start and stop, so a loop from an earlier run ends itself.
    quint64 _generation = 0;
};

} // namespace halvo
