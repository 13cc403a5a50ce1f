#pragma once
#include "design/Theme.h"

#include <QString>

class QAbstractButton;

namespace halvo {

// Puts an icon of the icon font in front of a button's label, in a colour of
// the theme that follows a change of the theme.
void setButtonGlyph(QAbstractButton *button, const QString &glyph, int size, ColorRole color);

} // namespace halvo
