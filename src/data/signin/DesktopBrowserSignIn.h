#pragma once
#include "data/Clock.h"
#include "data/signin/SocialCredential.h"
#include "data/signin/SocialProvider.h"

#include <QUrl>
#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace halvo {

// Sign-in through the system browser: opens the service's start page for the
// provider and waits on a loopback port for the browser to come back with a
// one-time code.
class DesktopBrowserSignIn {
public:
    // Opens an address in the browser; false when that did not work.
    using Opener = std::function<QCoro::Task<bool>(QUrl)>;

    explicit DesktopBrowserSignIn(Opener openInBrowser,
                                  std::chrono::milliseconds callbackWait = std::chrono::seconds(180),
                                  Clock &clock = systemClock());

    // The credential, or none when the user cancelled in the browser. Throws
    // SocialSignInException when the browser cannot be opened, no request
    // arrives within the wait, or the browser came back without a code.
    QCoro::Task<std::optional<SocialCredential>> signIn(SocialProvider provider, QUrl origin) const;

    // The start page on the origin: its path and query are replaced.
    static QUrl startPage(const QUrl &origin, SocialProvider provider, quint16 port, const QString &challenge);

private:
    Opener _openInBrowser;
    std::chrono::milliseconds _callbackWait;
    Clock *_clock;
};

} // namespace halvo
