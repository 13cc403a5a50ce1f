#include "data/signin/SignInPage.h"

namespace halvo {

QByteArray signInAnswerPage(bool success)
{
    // German in both languages: the browser page is not tied to the app's choice.
    const QByteArray message = success
        ? QByteArray("Angemeldet. Du kannst dieses Fenster schlie\xc3\x9f" "en und zu Halvo zur\xc3\xbc" "ckkehren.")
        : QByteArray("Die Anmeldung hat nicht geklappt. Bitte in Halvo erneut versuchen.");
    return QByteArray("<!DOCTYPE html><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
                      "<title>Halvo</title><body style=\"font:18px system-ui;text-align:center;margin-top:20vh\">")
        + message + QByteArray("</body>");
}

} // namespace halvo
