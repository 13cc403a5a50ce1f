/*
 * Paints a usage bar in layers, from back to front: the track, a pale zone up to the expected
 * share, the used share, then the marker and its caption. Both shares are fractions of the width;
 * without an expected share the zone, marker and caption are left out. setValues also renews the
 * fixed height and the accessible description, because both depend on that share.
 */
#include "design/PaceBar.h"

#include "design/TextBinding.h"
#include "design/Theme.h"
#include "design/UsagePace.h"
#include "l10n/Language.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace halvo {
namespace {

constexpr double markerWidth = 3;
constexpr double captionGap = 6;
constexpr double captionHeight = 16;
constexpr double markerOverhang = 4;

// Takes a fraction, so 0.42 gives "42". Nothing is clamped here: 1.2 is announced as 120 percent
// although the painted bar stops at its full width.
QString percentText(double fraction) { return QString::number(roundHalfAway(fraction * 100)); }

} // namespace

PaceBar::PaceBar(double value, std::optional<double> expected, QColor color, QColor trackColor, double thickness,
                 std::optional<Text> markerLabel, QWidget *parent)
    : QWidget(parent), _value(value), _expected(expected), _color(color), _trackColor(trackColor),
      _thickness(thickness), _markerLabel(std::move(markerLabel))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(totalHeight());
    // The drawn layers are one element for assistive technology; its words
    // follow the app language.
    bindText(this, {"Monthly usage", "Monatlicher Verbrauch"}, TextSlot::accessibleName);
    onLanguageChange(this, [this] { updateAccessibleText(); });
}

QColor PaceBar::markerColor()
{
    return usageColors().paceMarker;
}

void PaceBar::setTrackColor(QColor color)
{
    _trackColor = color;
    update();
}

std::optional<QString> PaceBar::caption() const
{
    if (!showsCaption())
        return std::nullopt;
    return (*_markerLabel)();
}

void PaceBar::setColor(QColor color)
{
    _color = color;
    update();
}

void PaceBar::setValues(double value, std::optional<double> expected)
{
    _value = value;
    _expected = expected;
    setFixedHeight(totalHeight());
    updateAccessibleText();
    update();
}

void PaceBar::updateAccessibleText()
{
    QString text = percentText(_value) + tx(" percent", " Prozent");
    if (_expected)
        text += tx(", normal today ", ", heute normal ") + percentText(*_expected) + tx(" percent", " Prozent");
    setAccessibleDescription(text);
}

double PaceBar::markerLeft(double width, double expected)
{
    // Centres the marker on the share, then keeps it inside the bar: at width 200, 0.5 gives 98.5,
    // while 1.0 gives 198.5 and is pulled back to 197. The inner max keeps the upper bound from
    // going negative on a bar narrower than the marker, since std::clamp needs ordered bounds.
    return std::clamp(width * expected - markerWidth / 2, 0.0, std::max(0.0, width - markerWidth));
}

double PaceBar::captionLeft(double width, double textWidth, double expected)
{
    // -1 puts the caption at the left edge, 0 in the middle, 1 at the right edge.
    const double align = std::clamp(2 * expected - 1, -1.0, 1.0);
    // The free space is split in proportion to the share, so the text never leaves the bar. With
    // width 200, text 60 and share 0.25, align is -0.5 and the left edge is 140 * 0.5 / 2 = 35.
    return (width - std::min(textWidth, width)) * (align + 1) / 2;
}

// The 22 is captionGap plus captionHeight, so it must change with them. A bar 8 thick needs 16
// pixels without a caption and 34 with one.
int PaceBar::totalHeight() const
{
    // The marker stands out by 4 pixels above and below the bar; the widget
    // makes room for it rather than cutting it off.
    return int(std::ceil(markerOverhang + _thickness + (showsCaption() ? 22 : markerOverhang)));
}

QSize PaceBar::sizeHint() const { return {120, height()}; }

QSize PaceBar::minimumSizeHint() const { return {12, height()}; }

void PaceBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double t = _thickness;
    const double radius = t / 2;
    // From here on y = 0 is the top of the bar, so the marker's -4 lands on the widget's upper
    // edge.
    painter.translate(0, markerOverhang);
    auto fillRounded = [&](double x, double width, const QColor &color) {
        if (width <= 0)
            return;
        QPainterPath path;
        path.addRoundedRect(QRectF(x, 0, width, t), radius, radius);
        painter.fillPath(path, color);
    };

    fillRounded(0, w, _trackColor);
    if (_expected && *_expected > 0) {
        QColor zone = _color;
        zone.setAlphaF(0.22f);
        fillRounded(0, w * std::min(*_expected, 1.0), zone);
    }
    {
        // The used share is a plain rectangle clipped to the track's shape: its left end follows
        // the rounding even when very narrow, and its right end stays straight until it reaches
        // the track's end.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, w, t), radius, radius);
        painter.save();
        painter.setClipPath(clip);
        painter.fillRect(QRectF(0, 0, w * std::clamp(_value, 0.0, 1.0), t), _color);
        painter.restore();
    }
    if (!_expected)
        return;
    const QColor marker = markerColor();
    const QRectF markerRect(markerLeft(w, *_expected), -4, markerWidth, t + 8);
    painter.setPen(QPen(usageColors().paceMarkerEdge, 1));
    painter.setBrush(marker);
    // The half-pixel inset keeps the one-pixel outline, which is centred on the path, within the
    // marker's rectangle.
    painter.drawRoundedRect(markerRect.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (!showsCaption())
        return;
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(marker);
    const QFontMetricsF metrics(font);
    const QString caption = (*_markerLabel)();
    const double textWidth = std::min(metrics.horizontalAdvance(caption), w);
    const double x = captionLeft(w, textWidth, *_expected);
    painter.drawText(QRectF(x, t + captionGap, textWidth, captionHeight), Qt::AlignVCenter | Qt::TextSingleLine,
                     caption);
}

} // namespace halvo
