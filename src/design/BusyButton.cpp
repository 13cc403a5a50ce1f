/*
 * Draws a form button whose icon and label both depend on _busy. setBusy() switches the state and
 * runs an endless animation whose every step stores the angle and renders a new ring as the
 * button's icon. _updateIcon() and _updateText() rebuild their part from the current fields, so
 * each setter changes a field first and then calls the one it affects.
 */
#include "design/BusyButton.h"

#include "design/ButtonLabel.h"
#include "design/HalvoStyle.h"
#include "design/Icons.h"
#include "design/Theme.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace halvo {

namespace {

constexpr int glyphSize = 20;

QColor disabledLabel() { return withAlpha(themeColor(ColorRole::onSurface), 0.38); }

QPixmap ring(qreal angle, const QColor &color, qreal dpr)
{
    // The pixmap holds device pixels while painting stays in logical units: at a ratio of 2 it is
    // 40 pixels wide and is drawn on as 20.
    QPixmap pixmap(QSize(glyphSize, glyphSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF box(3, 3, glyphSize - 6, glyphSize - 6);
    // Arc angles are sixteenths of a degree and positive ones run anticlockwise, so the minus sign
    // turns the ring clockwise; at 90 the arc starts at -1440.
    painter.drawArc(box, int(-angle * 16), 270 * 16);
    return pixmap;
}

} // namespace

BusyButton::BusyButton(const QString &glyph, Text idle, QWidget *parent)
    : BusyButton(glyph, std::move(idle), Text("Saving …", "Wird gespeichert …"), parent)
{
}

BusyButton::BusyButton(const QString &glyph, Text idle, Text busy, QWidget *parent)
    : QPushButton(parent), _glyph(glyph), _idle(std::move(idle)), _busyText(std::move(busy))
{
    setButtonVariant(this, ButtonVariant::filled);
    setIconSize(QSize(glyphSize, glyphSize));
    _spin = new QVariantAnimation(this);
    _spin->setStartValue(0.0);
    _spin->setEndValue(360.0);
    _spin->setDuration(900);
    _spin->setLoopCount(-1);
    connect(_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _angle = value.toReal();
        _updateIcon();
    });
    _updateIcon();
    onLanguageChange(this, [this] { _updateText(); });
}

void BusyButton::setIdleText(Text idle)
{
    _idle = std::move(idle);
    _updateText();
}

void BusyButton::_updateText()
{
    const QString label = _busy ? _busyText() : _idle();
    setText(buttonLabel(label));
    // Screen readers get the plain label, without the doubled "&" that the visible text needs.
    setAccessibleName(label);
}

void BusyButton::setGlyph(const QString &glyph)
{
    _glyph = glyph;
    _updateIcon();
}

void BusyButton::setBusy(bool busy)
{
    // A repeated call must not restart the ring in the middle of a turn.
    if (busy == _busy)
        return;
    // Set before the animation starts, since its steps call _updateIcon(), which reads this flag.
    _busy = busy;
    if (busy) {
        _spin->start();
    } else {
        _spin->stop();
        _angle = 0;
    }
    _updateIcon();
    _updateText();
}

void BusyButton::changeEvent(QEvent *event)
{
    QPushButton::changeEvent(event);
    // A change of brightness restyles the application.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        _updateIcon();
}

void BusyButton::_updateIcon()
{
    const qreal dpr = devicePixelRatioF();
    QIcon shown;
    if (_busy) {
        const QPixmap spinner = ring(_angle, disabledLabel(), dpr);
        shown.addPixmap(spinner, QIcon::Normal);
        // The same ring serves both modes; without its own disabled pixmap the icon would be
        // greyed by the style once the caller disables the button.
        shown.addPixmap(spinner, QIcon::Disabled);
    } else {
        shown.addPixmap(iconPixmap(_glyph, glyphSize, themeColor(ColorRole::onPrimary), dpr), QIcon::Normal);
        shown.addPixmap(iconPixmap(_glyph, glyphSize, disabledLabel(), dpr), QIcon::Disabled);
    }
    setIcon(shown);
}

} // namespace halvo
