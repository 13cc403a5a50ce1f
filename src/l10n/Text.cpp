/*
 * Wraps the strings in a function evaluated at each call, so a Text built before a language switch
 * shows the new language afterwards.
 */
#include "l10n/Text.h"

#include "l10n/Language.h"

namespace halvo {

Text::Text(const char *english, const char *german)
    : Text(QString::fromUtf8(english), QString::fromUtf8(german))
{
}

Text::Text(QString english, QString german)
    : _pick([english = std::move(english), german = std::move(german)] { return isEnglish() ? english : german; })
{
}

Text::Text(QString same) : _pick([same = std::move(same)] { return same; }) {}

} // namespace halvo
