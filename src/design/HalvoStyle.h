#pragma once
#include "design/Theme.h"

#include <QPalette>
#include <QProxyStyle>

class QAbstractButton;

namespace halvo {

// The app's own style over Fusion, so that no platform look leaks through:
// focus rings in the primary colour, no dotted focus rectangles, buttons that
// take focus from the keyboard only (a click does not leave a ring behind).
class HalvoStyle : public QProxyStyle {
    Q_OBJECT
public:
    HalvoStyle();

    // Installs the style on the application once.
    static void install();

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // The side of a check box's indicator, with room for its focus ring.
    static constexpr int checkBoxIndicatorSize = 24;

private:
    static void drawCheckBox(const QStyleOption *option, QPainter *painter);
};

QPalette themePalette(const HalvoTheme &theme);
QString themeStyleSheet(const HalvoTheme &theme);
// The drop-down's chevron for a theme, drawn in that theme's text colour.
QString comboArrowImage(Brightness brightness);

// Looks of the standard push button, chosen by the "variant" property that the
// style sheet matches. Set before the button is first shown.
// dangerText: a text button in the error colour (a dialog's destructive choice).
// softDanger: a light red fill with a red label and outline.
// accentChip: a chip that shows its checked state in the accent colour.
enum class ButtonVariant { filled, outlined, text, tonal, chip, danger, dangerText, softDanger, accentChip };
void setButtonVariant(QAbstractButton *button, ButtonVariant variant);

} // namespace halvo
