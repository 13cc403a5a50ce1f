#pragma once
#include "data/signin/SocialCredential.h"
#include "data/signin/SocialProvider.h"

#include <QList>
#include <QUrl>
#include <QCoroTask>

#include <optional>

namespace halvo {

// Sign-in with a provider account, run by the service in the system browser.
class SocialSignIn {
public:
    virtual ~SocialSignIn() = default;
    virtual QList<SocialProvider> available() const = 0;
    // None: the user cancelled, the caller does nothing. Throws
    // SocialSignInException when the sign-in failed.
    virtual QCoro::Task<std::optional<SocialCredential>> signIn(SocialProvider provider,
                                                                std::optional<QUrl> origin) const = 0;
};

class PlatformSocialSignIn final : public SocialSignIn {
public:
    QList<SocialProvider> available() const override;
    QCoro::Task<std::optional<SocialCredential>> signIn(SocialProvider provider,
                                                        std::optional<QUrl> origin) const override;

    // Hands the address to the platform's URL opener (the default browser).
    static QCoro::Task<bool> openInBrowser(QUrl url);
};

const SocialSignIn &socialSignInProvider();

} // namespace halvo
