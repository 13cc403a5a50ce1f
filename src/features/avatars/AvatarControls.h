#pragma once
#include "domain/AvatarDesign.h"

#include <QAbstractButton>
#include <QColor>

namespace halvo {

// A base robot to choose in the editor: the kind's default face with its name
// below; the chosen one is filled with the primary container colour and
// framed in the primary colour.
class RobotTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit RobotTile(AvatarKind kind, QWidget *parent = nullptr);
    AvatarKind kind() const { return _kind; }
    QSize sizeHint() const override { return {84, 104}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AvatarKind _kind;
    QWidget *_face;
};

// A round swatch of one eye tone, at least 48 × 48: a check mark on the chosen
// one, an empty circle on the others.
class ToneSwatch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToneSwatch(EyeTone tone, QWidget *parent = nullptr);
    EyeTone tone() const { return _tone; }
    QSize sizeHint() const override { return {48, 48}; }

    static QColor swatchColor(EyeTone tone);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EyeTone _tone;
};

} // namespace halvo
