#pragma once
#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace halvo {

enum class Brightness { light, dark };

// The colour roles every view picks from. Views that remember a colour keep the
// role, not the value, so that a change of brightness repaints them correctly.
enum class ColorRole {
    primary, onPrimary, primaryContainer, onPrimaryContainer,
    secondary, onSecondary, secondaryContainer, onSecondaryContainer,
    tertiary, onTertiary, tertiaryContainer, onTertiaryContainer,
    error, onError, errorContainer, onErrorContainer,
    surface, onSurface, surfaceVariant, onSurfaceVariant,
    outline, outlineVariant, shadow, scrim,
    inverseSurface, inverseOnSurface, inversePrimary,
    surfaceDim, surfaceBright,
    surfaceContainerLowest, surfaceContainerLow, surfaceContainer,
    surfaceContainerHigh, surfaceContainerHighest,
    pageBackground,
};

struct ColorScheme {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, surfaceVariant, onSurfaceVariant;
    QColor outline, outlineVariant, shadow, scrim;
    QColor inverseSurface, inverseOnSurface, inversePrimary;
    QColor surfaceDim, surfaceBright;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer;
    QColor surfaceContainerHigh, surfaceContainerHighest;
    // Behind every page, and behind the app bar so the bar does not stand out.
    QColor pageBackground;

    QColor color(ColorRole role) const;
};

// Colours of the hand-painted cards that none of the scheme's roles give,
// named for what they paint. Each brightness has its own set.
struct CardColors {
    // Message bubbles on a desktop-wide window: the agent's reply, the user's
    // own message, and the shadow below both.
    QColor replyBubbleDesktop, ownBubbleDesktop, bubbleShadow;
    // The approval card in a chat: its ground, outline, the ink of its icon
    // and recipient line, and the inset box with what the agent wants to do.
    QColor approvalCard, approvalCardOutline, approvalCardInk, approvalBody;
    // A note in a chat.
    QColor noteCard;
    // The suggestions menu above the composer.
    QColor suggestionMenu;
    // A settings card of actions that cannot be undone.
    QColor dangerCard, dangerCardOutline;
};

enum class TextRole {
    headlineMedium, headlineSmall, titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall,
};

// Sets the font's size in pixels. Whole sizes go in as pixels; a fractional
// one goes in as points of the screen's resolution, as QFont keeps pixel sizes
// whole only.
void setFontPixels(QFont &font, qreal pixels);

struct TextStyle {
    qreal size = 14;               // pixels
    int weight = 400;              // 100..900
    qreal letterSpacing = 0;       // pixels, added between letters
    qreal lineHeight = 0;          // multiple of the size; 0: the font's own
    ColorRole color = ColorRole::onSurface;

    // Keeps a fractional size (15.75 px stays 15.75 px, not 16).
    QFont font() const;
    TextStyle withSize(qreal px) const { auto s = *this; s.size = px; return s; }
    TextStyle withWeight(int w) const { auto s = *this; s.weight = w; return s; }
    TextStyle withColor(ColorRole c) const { auto s = *this; s.color = c; return s; }
    TextStyle withLineHeight(qreal h) const { auto s = *this; s.lineHeight = h; return s; }
};

struct TypeScale {
    TextStyle headlineMedium, headlineSmall, titleLarge, titleMedium, bodyLarge, bodyMedium, bodySmall;
    const TextStyle &style(TextRole role) const;
};

// Sizes and shapes of the standard controls.
struct ComponentTheme {
    int buttonRadius = 28;
    int filledButtonMinWidth = 48;
    int filledButtonMinHeight = 52;
    int outlinedButtonMinSize = 48;
    TextStyle buttonLabel;
    int fieldRadius = 16;
    int fieldPadding = 16;
    qreal fieldFocusBorder = 1.5;
    TextStyle fieldHint;
    TextStyle chipLabel;
    int navigationBarHeight = 68;
    TextStyle navigationLabel;
    TextStyle appBarTitle;
    int dividerThickness = 1;
    int messageBarRadius = 12;
    int sheetRadius = 28;
    int dialogRadius = 28;
};

struct HalvoTheme {
    Brightness brightness = Brightness::light;
    QColor seed;
    ColorScheme colors;
    CardColors cards;
    TypeScale text;
    ComponentTheme components;
    QString fontFamily;
};

// The app's look for one brightness. The same brightness always gives the same theme.
HalvoTheme halvoTheme(Brightness brightness);

// The theme the views draw with; light until applyTheme() is called.
const HalvoTheme &currentTheme();
inline const ColorScheme &themeColors() { return currentTheme().colors; }
inline QColor themeColor(ColorRole role) { return currentTheme().colors.color(role); }
inline const CardColors &cardColors() { return currentTheme().cards; }

// `color` at the opacity `alpha` (0 to 1).
inline QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Makes the theme current and dresses the application in it: fonts, palette,
// style and style sheet. Widgets repaint through the usual change events.
void applyTheme(const HalvoTheme &theme);

} // namespace halvo
