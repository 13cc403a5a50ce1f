#pragma once
#include "design/Theme.h"

#include <QAbstractButton>
#include <QVariantAnimation>

namespace halvo {

// The big round face of a voice call: a circle with one glyph that grows
// while the agent speaks. It sits in a fixed box as large as its largest size,
// so the page does not jump while it grows.
class VoiceCircle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int restingDiameter = 140;
    static constexpr int speakingDiameter = 168;
    static constexpr int growMilliseconds = 250;

    explicit VoiceCircle(QWidget *parent = nullptr);

    // Moves towards the given diameter over the grow time.
    void setTargetDiameter(int diameter);
    int targetDiameter() const { return _target; }
    qreal diameter() const { return _diameter; }

    void setGlyph(const QString &glyph);
    QString glyph() const { return _glyph; }
    // The fill; the glyph takes the matching "on" colour.
    void setAlarm(bool alarm);
    bool isAlarm() const { return _alarm; }

    QSize sizeHint() const override { return {speakingDiameter, speakingDiameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVariantAnimation _grow;
    qreal _diameter = restingDiameter;
    int _target = restingDiameter;
    QString _glyph;
    bool _alarm = false;
};

} // namespace halvo
