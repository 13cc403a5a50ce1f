#include "design/HalvoStyle.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace halvo {

namespace {

QString css(const QColor &color)
{
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// A state layer over a fill, as the design system tints hovered and pressed controls.
QColor blend(const QColor &base, const QColor &over, qreal amount)
{
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                            base.greenF() + (over.greenF() - base.greenF()) * amount,
                            base.blueF() + (over.blueF() - base.blueF()) * amount, base.alphaF());
}

} // namespace

HalvoStyle::HalvoStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void HalvoStyle::install()
{
    // Once: a style sheet wraps the application's style, so asking the current
    // style what it is would not find ours again.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QApplication::setStyle(new HalvoStyle);
}

void HalvoStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->focusPolicy() == Qt::StrongFocus)
        button->setFocusPolicy(Qt::TabFocus);
}

int HalvoStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                          QStyleHintReturn *returnData) const
{
    switch (hint) {
    case SH_UnderlineShortcut:
    case SH_DialogButtonBox_ButtonsHaveIcons:
        return 0;
    case SH_ToolTip_WakeUpDelay:
        return 500;
    case SH_LineEdit_PasswordCharacter:
        // The bullet, as the app writes hidden text everywhere else; the base
        // style's larger black circle crowds a field's line.
        return 0x2022;
    default:
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

int HalvoStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
        // An 18 px box with room around it for the focus ring.
        return checkBoxIndicatorSize;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

void HalvoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    if (element == PE_IndicatorCheckBox) {
        drawCheckBox(option, painter);
        return;
    }
    if (element == PE_FrameFocusRect) {
        // A push button shows focus with its own border, a check box with a
        // ring around its box; a second ring around the label would crowd them.
        if (qobject_cast<const QPushButton *>(widget) || qobject_cast<const QCheckBox *>(widget))
            return;
        // A soft ring in the primary colour instead of the platform's dotted frame.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPen pen(themeColor(ColorRole::primary), 2);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        const QRectF r = QRectF(option->rect).adjusted(1, 1, -1, -1);
        const qreal radius = qMin<qreal>(12, r.height() / 2);
        painter->drawRoundedRect(r, radius, radius);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void HalvoStyle::drawCheckBox(const QStyleOption *option, QPainter *painter)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const bool enabled = option->state & State_Enabled;
    const bool ticked = option->state & (State_On | State_NoChange);
    if (!enabled)
        painter->setOpacity(0.38);
    const QRectF area(option->rect);
    const QRectF box(area.center().x() - 9, area.center().y() - 9, 18, 18);
    if (enabled && (option->state & State_HasFocus)) {
        painter->setPen(QPen(themeColor(ColorRole::primary), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(-2, -2, 2, 2), 6, 6);
    }
    if (ticked) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(themeColor(ColorRole::primary));
        painter->drawRoundedRect(box, 4, 4);
        QPen mark(themeColor(ColorRole::onPrimary), 2);
        mark.setCapStyle(Qt::RoundCap);
        mark.setJoinStyle(Qt::RoundJoin);
        painter->setPen(mark);
        painter->setBrush(Qt::NoBrush);
        if (option->state & State_NoChange) {
            painter->drawLine(QPointF(box.left() + 5, box.center().y()), QPointF(box.right() - 5, box.center().y()));
        } else {
            QPainterPath tick;
            tick.moveTo(box.left() + 4.5, box.top() + 9.5);
            tick.lineTo(box.left() + 7.5, box.top() + 12.5);
            tick.lineTo(box.left() + 13.5, box.top() + 6);
            painter->drawPath(tick);
        }
    } else {
        painter->setPen(QPen(themeColor(ColorRole::outline), 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    }
    painter->restore();
}

QPalette themePalette(const HalvoTheme &theme)
{
    const ColorScheme &c = theme.colors;
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor &color) { p.setColor(QPalette::All, role, color); };
    set(QPalette::Window, c.pageBackground);
    set(QPalette::WindowText, c.onSurface);
    set(QPalette::Base, c.surface);
    set(QPalette::AlternateBase, c.surfaceContainerLow);
    set(QPalette::Text, c.onSurface);
    set(QPalette::PlaceholderText, c.onSurfaceVariant);
    set(QPalette::Button, c.surfaceContainerLow);
    set(QPalette::ButtonText, c.onSurface);
    set(QPalette::BrightText, c.error);
    set(QPalette::Highlight, c.primary);
    set(QPalette::HighlightedText, c.onPrimary);
    set(QPalette::Link, c.primary);
    set(QPalette::LinkVisited, c.primary);
    set(QPalette::ToolTipBase, c.inverseSurface);
    set(QPalette::ToolTipText, c.inverseOnSurface);
    set(QPalette::Light, c.surfaceContainerHighest);
    set(QPalette::Midlight, c.outlineVariant);
    set(QPalette::Mid, c.outline);
    set(QPalette::Dark, c.outline);
    set(QPalette::Shadow, c.shadow);
    const QColor disabledText = withAlpha(c.onSurface, 0.38);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(c.onSurface, 0.12));
    return p;
}

namespace {

// A button variant filled with one colour, without a frame, lighter on hover.
// A borderless button on a fill of its own. Focus draws a ring of `focus` at
// its edge, taken from the padding, so the label keeps its room.
QString flatButtonRules(QStringView variant, const QColor &fill, const QColor &text, const QColor &focus,
                        int radius, const QString &disabledFill, const QString &disabledText)
{
    return QStringLiteral("QPushButton[variant=\"%1\"] { background: %2; color: %3; border: none;"
                          " border-radius: %8px; }"
                          "QPushButton[variant=\"%1\"]:hover { background: %4; }"
                          "QPushButton[variant=\"%1\"]:focus { border: 2px solid %5; padding: 0 18px; }"
                          "QPushButton[variant=\"%1\"]:disabled { background: %6; color: %7; }")
        .arg(variant, css(fill), css(text), css(blend(fill, text, 0.08)), css(focus), disabledFill, disabledText)
        .arg(radius);
}

// A button variant of text in one colour: a light layer of it on hover, a ring of it on focus.
// The ring takes its width from the padding, so the label keeps its room.
QString textButtonRules(QStringView variant, const QColor &color, int radius, const QString &disabledText)
{
    return QStringLiteral("QPushButton[variant=\"%1\"] { border: none; color: %2; padding: 0 12px;"
                          " border-radius: %5px; }"
                          "QPushButton[variant=\"%1\"]:hover { background: %3; }"
                          "QPushButton[variant=\"%1\"]:focus { border: 2px solid %2; padding: 0 10px; }"
                          "QPushButton[variant=\"%1\"]:disabled { color: %4; background: transparent; }")
        .arg(variant, css(color), css(withAlpha(color, 0.08)), disabledText)
        .arg(radius);
}

} // namespace

QString comboArrowImage(Brightness brightness)
{
    return brightness == Brightness::dark ? QStringLiteral(":/design/chevron-down-dark.svg")
                                          : QStringLiteral(":/design/chevron-down-light.svg");
}

QString themeStyleSheet(const HalvoTheme &theme)
{
    const ColorScheme &c = theme.colors;
    const ComponentTheme &k = theme.components;
    const QString disabledFill = css(withAlpha(c.onSurface, 0.12));
    const QString disabledText = css(withAlpha(c.onSurface, 0.38));
    QString s;
    // Push buttons. Radii are capped at half the height: a larger radius would
    // draw the same pill, but the style sheet engine mis-draws it. The wider
    // border of a focused button comes out of its padding, so the label keeps
    // its room.
    s += QStringLiteral(
             "QPushButton { font-family: \"%1\"; font-size: %2px; font-weight: %3; color: %4;"
             " background: transparent; border: 1px solid %5; border-radius: 24px;"
             " min-height: %6px; min-width: %6px; padding: 0 20px; }"
             "QPushButton:hover { background: %7; }"
             "QPushButton:pressed { background: %8; }"
             "QPushButton:focus { border: 2px solid %9; padding: 0 19px; }"
             "QPushButton:disabled { color: %10; border-color: %11; }")
             .arg(theme.fontFamily)
             .arg(qRound(k.buttonLabel.size))
             .arg(k.buttonLabel.weight)
             .arg(css(c.onSurface), css(c.outlineVariant))
             .arg(k.outlinedButtonMinSize - 2)
             .arg(css(withAlpha(c.onSurface, 0.08)), css(withAlpha(c.onSurface, 0.12)), css(c.primary),
                  disabledText, disabledFill);
    s += QStringLiteral(
             "QPushButton[variant=\"filled\"] { background: %1; color: %2; border: none; border-radius: 26px;"
             " min-height: %3px; min-width: %4px; padding: 0 24px; }"
             "QPushButton[variant=\"filled\"]:hover { background: %5; }"
             "QPushButton[variant=\"filled\"]:pressed { background: %6; }"
             "QPushButton[variant=\"filled\"]:focus { border: 2px solid %7; padding: 0 22px; }"
             "QPushButton[variant=\"filled\"]:disabled { background: %8; color: %9; }")
             .arg(css(c.primary), css(c.onPrimary))
             .arg(k.filledButtonMinHeight)
             .arg(k.filledButtonMinWidth)
             .arg(css(blend(c.primary, c.onPrimary, 0.08)), css(blend(c.primary, c.onPrimary, 0.12)),
                  css(c.onSurface), disabledFill, disabledText);
    // Buttons of the plain height are pills; taller ones keep rounded corners.
    const int pill = (k.outlinedButtonMinSize - 2) / 2;
    s += flatButtonRules(u"tonal", c.primaryContainer, c.onPrimaryContainer, c.primary, pill, disabledFill,
                         disabledText);
    s += textButtonRules(u"text", c.primary, pill, disabledText);
    s += textButtonRules(u"dangerText", c.error, pill, disabledText);
    s += flatButtonRules(u"danger", c.error, c.onError, c.onSurface, pill, disabledFill, disabledText);
    // A destructive choice that does not shout: a light red fill with a thin
    // red outline. Light in both looks, like the danger card it sits on.
    const QColor softDangerFill = theme.cards.dangerButton;
    const QColor softDangerText = theme.cards.dangerInk;
    s += QStringLiteral("QPushButton[variant=\"softDanger\"] { background: %1; color: %2; border: 1px solid %3; }"
                        "QPushButton[variant=\"softDanger\"]:hover { background: %4; }"
                        "QPushButton[variant=\"softDanger\"]:focus { border: 2px solid %7; padding: 0 19px; }"
                        "QPushButton[variant=\"softDanger\"]:disabled { background: %5; color: %6; border-color: %5; }")
             .arg(css(softDangerFill), css(softDangerText), css(theme.cards.dangerButtonOutline),
                  css(blend(softDangerFill, softDangerText, 0.08)), disabledFill, disabledText, css(c.primary));
    const auto chipRules = [&](QStringView variant, const QColor &selected, const QColor &onSelected) {
        return QStringLiteral(
                   "QPushButton[variant=\"%10\"] { background: %1; color: %2; font-size: %3px; font-weight: 500;"
                   " border: 1px solid %4; border-radius: 8px; min-height: 30px; min-width: 0; padding: 0 12px; }"
                   "QPushButton[variant=\"%10\"]:hover { background: %5; }"
                   "QPushButton[variant=\"%10\"]:checked { background: %6; color: %7; border-color: %6; }"
                   "QPushButton[variant=\"%10\"]:focus { border: 2px solid %9; padding: 0 11px; }"
                   "QPushButton[variant=\"%10\"]:disabled { color: %8; }")
            .arg(css(c.surfaceContainerLow), css(c.onSurface))
            .arg(qRound(k.chipLabel.size))
            .arg(css(c.outlineVariant), css(blend(c.surfaceContainerLow, c.onSurface, 0.08)), css(selected),
                 css(onSelected), disabledText, css(c.primary), variant.toString());
    };
    s += chipRules(u"chip", c.primaryContainer, c.onPrimaryContainer);
    // A filter's chip: the chosen one in the accent colour.
    s += chipRules(u"accentChip", c.primary, c.onPrimary);
    // Text fields: filled with surface, rounded, primary border when focused.
    // The focused border is one pixel wider, so the padding gives that pixel back.
    s += QStringLiteral(
             "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QComboBox { background: %1; color: %2;"
             " border: 1px solid %3; border-radius: %4px; padding: %5px; selection-background-color: %6;"
             " selection-color: %7; font-size: 15px; }"
             "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QComboBox:focus"
             " { border: 2px solid %8; padding: %9px; }"
             "QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled { color: %10; }")
             .arg(css(c.surface), css(c.onSurface), css(c.outlineVariant))
             .arg(k.fieldRadius)
             .arg(k.fieldPadding)
             .arg(css(c.primaryContainer), css(c.onPrimaryContainer), css(c.primary))
             .arg(k.fieldPadding - 1)
             .arg(disabledText);
    // A filled field without an outline, for a form on a card; the focus ring stays.
    s += QStringLiteral("QLineEdit[variant=\"filled\"], QPlainTextEdit[variant=\"filled\"] { background: %1;"
                        " border-color: transparent; }"
                        "QLineEdit[variant=\"filled\"]:focus, QPlainTextEdit[variant=\"filled\"]:focus"
                        " { border-color: %2; }")
             .arg(css(c.surfaceContainerLow), css(c.primary));
    // Drop-downs look like the fields, with a chevron in the text colour in place
    // of the base style's separate arrow box. Once the drop-down part has rules
    // of its own, the style sheet engine draws the arrow only from an image, and
    // it never asks the application style for it.
    s += QStringLiteral("QComboBox { padding-right: 8px; }"
                        "QComboBox:focus { padding-right: 7px; }"
                        "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
                        " width: 24px; border: none; background: transparent; }"
                        "QComboBox::down-arrow { image: url(%1); width: 12px; height: 12px; }"
                        "QComboBox::down-arrow:disabled { image: none; }")
             .arg(comboArrowImage(theme.brightness));
    // The open list of a drop-down looks like the app's menus: a plain list
    // below the field, every choice whole. The base style's other popup puts
    // the chosen item over the field and pads the list with scroll areas that
    // show as an empty row above the first choice and cut the last one.
    s += QStringLiteral("QComboBox { combobox-popup: 0; }"
                        "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                        " padding: 4px 0; outline: none; }"
                        "QComboBox QAbstractItemView::item { min-height: 24px; padding: 8px 14px; border: none; }"
                        "QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover"
                        " { background: %4; color: %5; }")
             .arg(css(c.pageBackground), css(c.onSurface), css(c.outlineVariant), css(c.primary), css(c.onPrimary));
    s += QStringLiteral("QSpinBox { padding: 8px 12px; } QSpinBox:focus { padding: 7px 11px; }"
                        "QSpinBox::up-button, QSpinBox::down-button { width: 0; border: none; }");
    // Scroll bars: a slim thumb without arrows.
    s += QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
             "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
             "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 32px; min-width: 32px; }"
             "QScrollBar::handle:hover { background: %2; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }")
             .arg(css(withAlpha(c.onSurfaceVariant, 0.35)), css(withAlpha(c.onSurfaceVariant, 0.6)));
    s += QStringLiteral("QScrollArea { background: transparent; border: none; }"
                        "QToolTip { background: %1; color: %2; border: none; border-radius: 4px; padding: 4px 8px;"
                        " font-size: 12px; }")
             .arg(css(c.inverseSurface), css(c.inverseOnSurface));
    return s;
}

void setButtonVariant(QAbstractButton *button, ButtonVariant variant)
{
    static const char *const names[] = {"filled",     "outlined",  "text",       "tonal",     "chip",
                                        "danger",     "dangerText", "softDanger", "accentChip"};
    button->setProperty("variant", QString::fromLatin1(names[int(variant)]));
}

} // namespace halvo
