/*
 * Builds the colour, text and control tables for a light or dark look and keeps one current copy
 * for the views to draw with. halvoTheme() picks the colour scheme first, then hands it to the
 * helpers whose cards, marks and grounds reuse its colours. Text styles carry a colour role
 * instead of a value, so they are the same in both brightnesses. applyTheme() stores a theme in
 * the shared object behind currentTheme() before it sets the application's font, palette and style
 * sheet, so code that repaints in response reads the new values.
 */
#include "design/Theme.h"

#include "design/AppFonts.h"
#include "design/HalvoStyle.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>

#include <cmath>

namespace halvo {

namespace {

// The top byte is the alpha and fromRgba() keeps it, so an opaque colour has to be written with a
// leading FF; 0x007861AC would be fully transparent.
QColor argb(quint32 value) { return QColor::fromRgba(value); }

// Sets each role of the scheme by hand. A role added to ColorScheme needs a line here and in
// darkScheme(), or it stays an invalid QColor.
ColorScheme lightScheme()
{
    ColorScheme c;
    c.primary = argb(0xFF7861AC);
    c.onPrimary = argb(0xFFFFFFFF);
    c.primaryContainer = argb(0xFFEEE7FC);
    c.onPrimaryContainer = argb(0xFF30244C);
    c.secondary = argb(0xFF625B70);
    c.onSecondary = argb(0xFFFFFFFF);
    c.secondaryContainer = argb(0xFFE9DEF8);
    c.onSecondaryContainer = argb(0xFF4A4358);
    c.tertiary = argb(0xFF7E525F);
    c.onTertiary = argb(0xFFFFFFFF);
    c.tertiaryContainer = argb(0xFFFFD9E2);
    c.onTertiaryContainer = argb(0xFF643B47);
    c.error = argb(0xFFBA1A1A);
    c.onError = argb(0xFFFFFFFF);
    c.errorContainer = argb(0xFFFFDAD6);
    c.onErrorContainer = argb(0xFF93000A);
    c.surface = argb(0xFFFFFFFF);
    c.onSurface = argb(0xFF19142E);
    c.surfaceVariant = argb(0xFFE7E0EB);
    c.onSurfaceVariant = argb(0xFF70667F);
    c.outline = argb(0xFF7A757F);
    c.outlineVariant = argb(0xFFEAE5F0);
    c.shadow = argb(0xFF000000);
    c.scrim = argb(0xFF000000);
    c.inverseSurface = argb(0xFF322F35);
    c.inverseOnSurface = argb(0xFFF5EFF7);
    c.inversePrimary = argb(0xFFD1BCFD);
    c.surfaceDim = argb(0xFFDED8E0);
    c.surfaceBright = argb(0xFFFEF7FF);
    c.surfaceContainerLowest = argb(0xFFFFFFFF);
    c.surfaceContainerLow = argb(0xFFF7F3FC);
    c.surfaceContainer = argb(0xFFF2ECF4);
    c.surfaceContainerHigh = argb(0xFFECE6EE);
    c.surfaceContainerHighest = argb(0xFFE7E0E8);
    c.pageBackground = argb(0xFFFDFBFF);
    return c;
}

// Has its own table and is not computed from the light one, so a changed light colour does not
// carry over.
ColorScheme darkScheme()
{
    ColorScheme c;
    c.primary = argb(0xFFC5AFF5);
    c.onPrimary = argb(0xFF24173E);
    c.primaryContainer = argb(0xFF3E305A);
    c.onPrimaryContainer = argb(0xFFEEE4FF);
    c.secondary = argb(0xFFCCC2DB);
    c.onSecondary = argb(0xFF332D41);
    c.secondaryContainer = argb(0xFF4A4358);
    c.onSecondaryContainer = argb(0xFFE9DEF8);
    c.tertiary = argb(0xFFF0B8C6);
    c.onTertiary = argb(0xFF4A2531);
    c.tertiaryContainer = argb(0xFF643B47);
    c.onTertiaryContainer = argb(0xFFFFD9E2);
    c.error = argb(0xFFFFB4AB);
    c.onError = argb(0xFF690005);
    c.errorContainer = argb(0xFF93000A);
    c.onErrorContainer = argb(0xFFFFDAD6);
    c.surface = argb(0xFF211B2C);
    c.onSurface = argb(0xFFF3EDF9);
    c.surfaceVariant = argb(0xFF49454E);
    c.onSurfaceVariant = argb(0xFFC4BBD2);
    c.outline = argb(0xFF948F99);
    c.outlineVariant = argb(0xFF41374E);
    c.shadow = argb(0xFF000000);
    c.scrim = argb(0xFF000000);
    c.inverseSurface = argb(0xFFE7E0E8);
    c.inverseOnSurface = argb(0xFF322F35);
    c.inversePrimary = argb(0xFF66558E);
    c.surfaceDim = argb(0xFF141218);
    c.surfaceBright = argb(0xFF3B383E);
    c.surfaceContainerLowest = argb(0xFF0F0D13);
    c.surfaceContainerLow = argb(0xFF292233);
    c.surfaceContainer = argb(0xFF211F24);
    c.surfaceContainerHigh = argb(0xFF2B292F);
    c.surfaceContainerHighest = argb(0xFF36343A);
    c.pageBackground = argb(0xFF19151F);
    return c;
}

// Takes the finished scheme because the note card and the suggestions menu follow its surfaces;
// the other colours are fixed here.
CardColors lightCards(const ColorScheme &scheme)
{
    CardColors c;
    c.replyBubbleDesktop = argb(0xFFF4EFE6);
    c.ownBubbleDesktop = argb(0xFFE6DEF5);
    // The alpha runs to 255, so 14 is a shadow of about 5%; darkCards() uses 40, about 16%, to
    // show on a dark ground.
    c.bubbleShadow = QColor(0, 0, 0, 14);
    c.approvalCard = argb(0xFFEEE9F5);
    c.approvalCardOutline = argb(0xFFD9CFEE);
    c.approvalCardInk = argb(0xFF5C5866);
    c.approvalBody = QColor(255, 255, 255, 179);
    c.noteCard = scheme.surfaceContainerLow;
    c.suggestionMenu = scheme.surface;
    c.dangerCard = argb(0xFFFFFAFA);
    c.dangerCardOutline = argb(0xFFE6BCBC);
    c.dangerInk = argb(0xFF9B2C2C);
    c.dangerButton = argb(0xFFFDEEEE);
    c.dangerButtonOutline = argb(0xFFF0C9C9);
    return c;
}

// On the dark ground the cards are white or black veils over what lies below.
CardColors darkCards(const ColorScheme &scheme)
{
    // The translucent colours need a ground painted beneath them. White at 26 of 255 (about 10%)
    // over the page colour 19151F comes out near 302D36, and over another ground it gives another
    // colour.
    CardColors c;
    c.replyBubbleDesktop = scheme.surface;
    c.ownBubbleDesktop = scheme.primaryContainer;
    c.bubbleShadow = QColor(0, 0, 0, 40);
    c.approvalCard = QColor(255, 255, 255, 26);
    c.approvalCardOutline = QColor(255, 255, 255, 61);
    c.approvalCardInk = QColor(255, 255, 255, 179);
    c.approvalBody = QColor(0, 0, 0, 66);
    c.noteCard = QColor(255, 255, 255, 26);
    c.suggestionMenu = argb(0xFF241C35);
    c.dangerCard = scheme.surface;
    // The outline, ink and button colours repeat the values in lightCards(); a change meant for
    // both brightnesses has to be made in both places.
    c.dangerCardOutline = argb(0xFFE6BCBC);
    c.dangerInk = argb(0xFF9B2C2C);
    c.dangerButton = argb(0xFFFDEEEE);
    c.dangerButtonOutline = argb(0xFFF0C9C9);
    return c;
}

// The status pills and the settings panel's badges keep their pale grounds in
// both brightnesses; the marks that stand on the page itself change with it.
StatusColors themeStatus(Brightness brightness, const ColorScheme &scheme)
{
    const bool dark = brightness == Brightness::dark;
    StatusColors c;
    c.activeBadge = argb(0xFFE0F2E9);
    c.onActiveBadge = argb(0xFF2E6A4D);
    c.pausedBadge = argb(0xFFFDE9DB);
    c.onPausedBadge = argb(0xFF8A4F27);
    c.activeDot = argb(0xFF4DBF74);
    // The light values are read back from `c`, so the badge inks must be set above this line. In
    // the dark both header colours are the primary, and only the words tell active from paused.
    c.headerActive = dark ? scheme.primary : c.onActiveBadge;
    c.headerPaused = dark ? scheme.primary : c.onPausedBadge;
    c.taskDone = argb(0xFF369E65);
    c.unsavedChanges = dark ? argb(0xFFE0A47A) : c.onPausedBadge;
    // Copies of the badge colours, taken after those are set: a new green or brown for the pills
    // also recolours these ability badges.
    c.abilityFree = c.activeBadge;
    c.onAbilityFree = c.onActiveBadge;
    c.abilityAsks = c.pausedBadge;
    c.onAbilityAsks = c.onPausedBadge;
    c.abilitySandbox = argb(0xFFEEE9F5);
    c.onAbilitySandbox = argb(0xFF4E446D);
    // At 0.6 the alpha is 153 of 255, so the dark highlight lets the panel's ground show through,
    // while the light one is opaque.
    c.abilityHighlight = dark ? withAlpha(scheme.primaryContainer, 0.6) : c.abilitySandbox;
    return c;
}

// Takes no scheme: these are fixed values, and editing a scheme does not change them. The
// near-limit and over-limit bars and the sidebar's bar are the same in both brightnesses.
UsageColors themeUsage(Brightness brightness)
{
    const bool dark = brightness == Brightness::dark;
    UsageColors c;
    c.fine = dark ? argb(0xFF81D4A3) : argb(0xFF247346);
    c.warning = dark ? argb(0xFFFFD166) : argb(0xFF8A6100);
    c.accountAccent = dark ? argb(0xFFA99CE0) : argb(0xFF5D557D);
    c.accountBarNearLimit = argb(0xFFC58A2B);
    c.accountBarOverLimit = argb(0xFFB4462F);
    c.sidebarBar = argb(0xFF5D557D);
    // White at 12% lightens whatever dark ground the track lies on; the light track is an opaque
    // colour.
    c.track = dark ? withAlpha(Qt::white, 0.12) : argb(0xFFEEE9F5);
    c.paceMarker = dark ? QColor(Qt::white) : argb(0xFF2B2540);
    c.paceMarkerEdge = dark ? QColor(Qt::black) : QColor(Qt::white);
    return c;
}

// The warm grounds of the light theme; the dark one lays the same parts on
// its page colour or on white veils.
ChromeColors themeChrome(Brightness brightness, const ColorScheme &scheme)
{
    const bool dark = brightness == Brightness::dark;
    ChromeColors c;
    c.chatListGround = dark ? scheme.pageBackground : argb(0xFFFAF8F4);
    c.sidePanel = dark ? argb(0xFF1B1528) : argb(0xFFFAF8F4);
    c.sidePanelHeader = dark ? QColor(Qt::transparent) : argb(0xFFFFFDF9);
    c.sidePanelDivider = dark ? QColor(255, 255, 255, 31) : argb(0xFFE4DED7);
    c.appleButton = dark ? QColor(Qt::white) : QColor(Qt::black);
    c.onAppleButton = dark ? QColor(Qt::black) : QColor(Qt::white);
    c.swatchInk = argb(0xFF30244C);
    return c;
}

// Zero for `spacing` or `lineHeight` means the font's own. The arguments go by position, so a
// style that only changes the colour still has to write both zeros, as fieldHint does.
TextStyle style(qreal size, int weight, qreal spacing = 0, qreal lineHeight = 0,
                ColorRole color = ColorRole::onSurface)
{
    TextStyle s;
    s.size = size;
    s.weight = weight;
    s.letterSpacing = spacing;
    s.lineHeight = lineHeight;
    s.color = color;
    return s;
}

// Line heights are multiples of the size: headlineMedium takes 28 * 1.2 = 33.6 pixels a line.
// Negative spacing draws the letters of the large titles closer together.
TypeScale typeScale()
{
    TypeScale t;
    t.headlineMedium = style(28, 700, -0.7, 1.2);
    t.headlineSmall = style(24, 700, -0.5, 1.25);
    t.titleLarge = style(21, 700, -0.4);
    t.titleMedium = style(16, 600);
    t.bodyLarge = style(15, 400, 0, 1.5);
    t.bodyMedium = style(13, 400, 0, 1.45);
    t.bodySmall = style(11, 400, 0, 1.4, ColorRole::onSurfaceVariant);
    return t;
}

// Fills in the text styles only; radii, paddings and minimum sizes keep the defaults given in
// ComponentTheme.
ComponentTheme components()
{
    ComponentTheme c;
    c.buttonLabel = style(15, 600);
    c.fieldHint = style(14, 400, 0, 0, ColorRole::onSurfaceVariant);
    c.chipLabel = style(12, 500);
    c.navigationLabel = style(11, 600);
    c.appBarTitle = style(17, 700);
    return c;
}

// The one theme object, built light on the first call. halvoTheme() must not read currentTheme(),
// directly or through a helper, as that would enter this initialisation again.
HalvoTheme &current()
{
    static HalvoTheme theme = halvoTheme(Brightness::light);
    return theme;
}

} // namespace

// Has no default label, so a compiler that checks switches over enums can point out a role that
// was added but not handled here.
QColor ColorScheme::color(ColorRole role) const
{
    switch (role) {
    case ColorRole::primary: return primary;
    case ColorRole::onPrimary: return onPrimary;
    case ColorRole::primaryContainer: return primaryContainer;
    case ColorRole::onPrimaryContainer: return onPrimaryContainer;
    case ColorRole::secondary: return secondary;
    case ColorRole::onSecondary: return onSecondary;
    case ColorRole::secondaryContainer: return secondaryContainer;
    case ColorRole::onSecondaryContainer: return onSecondaryContainer;
    case ColorRole::tertiary: return tertiary;
    case ColorRole::onTertiary: return onTertiary;
    case ColorRole::tertiaryContainer: return tertiaryContainer;
    case ColorRole::onTertiaryContainer: return onTertiaryContainer;
    case ColorRole::error: return error;
    case ColorRole::onError: return onError;
    case ColorRole::errorContainer: return errorContainer;
    case ColorRole::onErrorContainer: return onErrorContainer;
    case ColorRole::surface: return surface;
    case ColorRole::onSurface: return onSurface;
    case ColorRole::surfaceVariant: return surfaceVariant;
    case ColorRole::onSurfaceVariant: return onSurfaceVariant;
    case ColorRole::outline: return outline;
    case ColorRole::outlineVariant: return outlineVariant;
    case ColorRole::shadow: return shadow;
    case ColorRole::scrim: return scrim;
    case ColorRole::inverseSurface: return inverseSurface;
    case ColorRole::inverseOnSurface: return inverseOnSurface;
    case ColorRole::inversePrimary: return inversePrimary;
    case ColorRole::surfaceDim: return surfaceDim;
    case ColorRole::surfaceBright: return surfaceBright;
    case ColorRole::surfaceContainerLowest: return surfaceContainerLowest;
    case ColorRole::surfaceContainerLow: return surfaceContainerLow;
    case ColorRole::surfaceContainer: return surfaceContainer;
    case ColorRole::surfaceContainerHigh: return surfaceContainerHigh;
    case ColorRole::surfaceContainerHighest: return surfaceContainerHighest;
    case ColorRole::pageBackground: return pageBackground;
    }
    // Reached only by a value outside the listed roles, such as one cast from an integer.
    return onSurface;
}

// Returns a reference into this scale, so it must not outlive the scale. One taken from
// currentTheme() stays valid after applyTheme() but then shows the new theme's values.
const TextStyle &TypeScale::style(TextRole role) const
{
    switch (role) {
    case TextRole::headlineMedium: return headlineMedium;
    case TextRole::headlineSmall: return headlineSmall;
    case TextRole::titleLarge: return titleLarge;
    case TextRole::titleMedium: return titleMedium;
    case TextRole::bodyLarge: return bodyLarge;
    case TextRole::bodyMedium: return bodyMedium;
    case TextRole::bodySmall: return bodySmall;
    }
    return bodyMedium;
}

// Sizes below 1 are raised to 1 first, since QFont accepts only sizes above zero.
void setFontPixels(QFont &font, qreal pixels)
{
    pixels = qMax<qreal>(1, pixels);
    if (pixels == std::floor(pixels)) {
        font.setPixelSize(int(pixels));
        return;
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal dpi = screen ? screen->logicalDotsPerInchY() : 96;
    // A point is 1/72 inch, so 15.75 pixels at 96 dpi become 15.75 * 72 / 96 = 11.8125 points,
    // which QFont keeps as a fraction. Without a screen 96 dpi is assumed.
    font.setPointSizeF(pixels * 72 / dpi);
}

// Carries over family, size, weight and letter spacing. A QFont has no place for the line height
// or the colour, so whoever draws the text applies those, as ThemedLabel does.
QFont TextStyle::font() const
{
    QFont f(appFontFamily());
    setFontPixels(f, size);
    f.setWeight(QFont::Weight(weight));
    if (letterSpacing != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setKerning(true);
    return f;
}

// The order matters: the cards, status and chrome helpers read `t.colors`, which would still hold
// invalid colours if they ran before it was set.
HalvoTheme halvoTheme(Brightness brightness)
{
    HalvoTheme t;
    t.brightness = brightness;
    // The same in both brightnesses and equal to the light primary; the schemes above are written
    // out and do not derive from it.
    t.seed = argb(0xFF7861AC);
    t.colors = brightness == Brightness::light ? lightScheme() : darkScheme();
    t.cards = brightness == Brightness::light ? lightCards(t.colors) : darkCards(t.colors);
    t.status = themeStatus(brightness, t.colors);
    t.usage = themeUsage(brightness);
    t.chrome = themeChrome(brightness, t.colors);
    t.text = typeScale();
    t.components = components();
    t.fontFamily = appFontFamily();
    return t;
}

// Hands out the shared object itself, not a copy; keep a copy when a value must survive the next
// applyTheme().
const HalvoTheme &currentTheme() { return current(); }

void applyTheme(const HalvoTheme &theme)
{
    // The font is named here but its faces are registered by loadAppFonts(),
    // before the first text is shown: the first frame of the app has none.
    current() = theme;
    // Null when there is no application object yet or it is not a QApplication. The theme is
    // stored all the same, and only the dressing of widgets is skipped.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    HalvoStyle::install();
    QFont base = theme.text.bodyMedium.font();
    // Replaces the 13 pixels of bodyMedium with 14 for widgets that set no font of their own;
    // family and weight stay.
    base.setPixelSize(14);
    QApplication::setFont(base);
    QApplication::setPalette(themePalette(theme));
    // The palette and style sheet are built from the argument, while the change events they send
    // reach widgets such as ThemedLabel, which look colours up through currentTheme().
    app->setStyleSheet(themeStyleSheet(theme));
}

} // namespace halvo
