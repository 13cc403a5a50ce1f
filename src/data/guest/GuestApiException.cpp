/*
 * Picks the sentence at the moment of the call, so an exception keeps the language it was created
 * in.
 */
#include "data/guest/GuestApiException.h"

#include "l10n/Language.h"

namespace halvo {

QString GuestApiException::unreachableText()
{
    return tx("Halvo can't be reached right now. Check your internet connection and try again.",
              "Halvo ist gerade nicht erreichbar. Prüfe deine Internetverbindung und versuche es erneut.");
}

} // namespace halvo
