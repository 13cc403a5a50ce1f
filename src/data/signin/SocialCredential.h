#pragma once
#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace halvo {

// What a browser sign-in hands to the account exchange. `provider` completes
// the exchange path ("/v1/auth/" + provider); it is not part of the body.
struct SocialCredential {
    QString provider;
    QString code;
    QString verifier; // a secret until the exchange: never log or store it

    // {"code","verifier"}, in this order.
    QByteArray toJson() const;

    friend bool operator==(const SocialCredential &, const SocialCredential &) = default;
};

// A browser sign-in failed or ran out of time. The sign-in screen shows its own
// text for it.
class SocialSignInException : public std::runtime_error {
public:
    SocialSignInException();
};

} // namespace halvo
