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
    // A settings card of actions that cannot be undone, the ink of its
    // titles and icons, and the quiet button on it (a pale fill with a thin
    // outline, in both brightnesses).
    QColor dangerCard, dangerCardOutline, dangerInk, dangerButton, dangerButtonOutline;
};

// Marks that say how something stands, each ink on its ground.
struct StatusColors {
    // The overview's status pill: an active agent in green, a paused one in
    // brown. The same in both brightnesses, like the pale pills they sit in.
    QColor activeBadge, onActiveBadge, pausedBadge, onPausedBadge;
    // The dot on an active agent's avatar.
    QColor activeDot;
    // The first words of the chat header's status line on a wide window
    // ("Research agent · Ready").
    QColor headerActive, headerPaused;
    // A task's status glyph once the task is done (open tasks take the primary).
    QColor taskDone;
    // "Unsaved changes" in the agent settings: a warm "not yet" that does not alarm.
    QColor unsavedChanges;
    // The ability badges in the agent settings panel: free and read-only
    // tools, tools that ask first or reach the network, and sandboxed ones;
    // and the tinted ground of a highlighted ability there.
    QColor abilityFree, onAbilityFree, abilityAsks, onAbilityAsks, abilitySandbox, onAbilitySandbox;
    QColor abilityHighlight;
};

// The usage figures and bars: the token panel's states, the account card's
// and the sidebar's bars, and the pace marker where an even pace would be.
struct UsageColors {
    // The token panel's reading while all is fine and once it nears its limit
    // (an exhausted allowance takes the scheme's error).
    QColor fine, warning;
    // The account card's accent (its icons and its bar while the pace is
    // fine), and its bar near and over the limit.
    QColor accountAccent, accountBarNearLimit, accountBarOverLimit;
    // The desktop sidebar's bar.
    QColor sidebarBar;
    // The track under every usage bar.
    QColor track;
    // The pace marker and the thin edge that sets it off from the bar.
    QColor paceMarker, paceMarkerEdge;
};

// The desktop's own grounds and lines, and the few controls that keep a look
// of their own.
struct ChromeColors {
    // Behind the chat list and its rows' swipe actions.
    QColor chatListGround;
    // The chat's side panel, its header strip (transparent where the panel
    // shows through) and the lines that part it from the chat and its content.
    QColor sidePanel, sidePanelHeader, sidePanelDivider;
    // The platform sign-in button: black on a light theme, white on a dark one.
    QColor appleButton, onAppleButton;
    // The glyphs on the avatar editor's colour swatches, which stay light in
    // either brightness.
    QColor swatchInk;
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
    StatusColors status;
    UsageColors usage;
    ChromeColors chrome;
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
inline const StatusColors &statusColors() { return currentTheme().status; }
inline const UsageColors &usageColors() { return currentTheme().usage; }
inline const ChromeColors &chromeColors() { return currentTheme().chrome; }

// `color` at the opacity `alpha` (0 to 1).
inline QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// A colour for an alpha mask (a gradient drawn with DestinationIn): only its
// alpha counts, so it names no colour of the theme.
inline QColor maskAlpha(int alpha) { return QColor(0, 0, 0, alpha); }

// Makes the theme current and dresses the application in it: fonts, palette,
// style and style sheet. Widgets repaint through the usual change events.
void applyTheme(const HalvoTheme &theme);

} // namespace halvo
