#pragma once
// Texts that several of the agent's secret views show.
#include "l10n/Text.h"

namespace halvo {

// What the mailbox form and page say about the mailbox (German one sentence longer).
inline Text mailboxExplanation()
{
    return {"Your agent writes and reads e-mails through your own mailbox. Nothing is sent until you approve a "
            "message. The password is stored encrypted and never shown again.",
            "Dein Agent schreibt und liest E-Mails über dein eigenes Postfach. Gesendet wird erst, wenn du eine "
            "Nachricht freigibst. Das Passwort wird verschlüsselt gespeichert und nie wieder angezeigt. Bei Gmail, "
            "iCloud und ähnlichen Anbietern brauchst du ein App-Passwort, nicht dein normales Passwort."};
}

inline Text mailboxNotConnectedText()
{
    return {"The mailbox could not be connected. Check your details and try again.",
            "Das Postfach konnte nicht verbunden werden. Prüfe die Angaben und versuche es erneut."};
}

inline Text mailboxConnectedText()
{
    return {"Mailbox connected.", "Postfach verbunden."};
}

inline Text tryAgainText()
{
    return {"That didn't work. Please try again.", "Das hat nicht geklappt. Bitte erneut versuchen."};
}

} // namespace halvo
