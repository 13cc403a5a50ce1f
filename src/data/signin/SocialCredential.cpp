/*
 * Writes the credential as the exchange's request body and gives a failed sign-in its message in
 * the app's language.
 */
#include "data/signin/SocialCredential.h"

#include "domain/JsonWriter.h"
#include "l10n/Language.h"

namespace halvo {

QByteArray SocialCredential::toJson() const
{
    JsonWriter json;
    // The provider is left out here.
    json.beginObject().field(u"code", code).field(u"verifier", verifier).endObject();
    return json.take();
}

SocialSignInException::SocialSignInException()
    : std::runtime_error(tx("The sign-in in the browser did not work.", "Die Anmeldung im Browser hat nicht geklappt.")
                             .toStdString())
{
}

} // namespace halvo
