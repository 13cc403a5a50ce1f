#pragma once
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace halvo {

// Glyphs of the Material icons font, by their ligature name ("add",
// "chevron_right") or by codepoint. The names used across the app:
namespace icons {
inline constexpr char add[] = "add";
inline constexpr char chevronRight[] = "chevron_right";
inline constexpr char close[] = "close";
inline constexpr char arrowBack[] = "arrow_back";
inline constexpr char check[] = "check";
inline constexpr char schedule[] = "schedule";
inline constexpr char calendar[] = "calendar_today";
} // namespace icons

// The glyph drawn in `color` in a square of `size` logical pixels, at the
// given device pixel ratio.
QPixmap iconPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 0);
QPixmap iconPixmap(char32_t codepoint, int size, const QColor &color, qreal devicePixelRatio = 0);

// The same as an icon; disabled states are drawn at 38 % opacity.
QIcon icon(const QString &name, int size, const QColor &color);
QIcon icon(char32_t codepoint, int size, const QColor &color);

} // namespace halvo
