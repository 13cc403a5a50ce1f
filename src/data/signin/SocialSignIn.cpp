/*
 * Connects the sign-in interface to the browser flow: it checks the origin, lends that flow the
 * platform's URL opener and passes its result or exception on unchanged.
 */
#include "data/signin/SocialSignIn.h"

#include "data/signin/DesktopBrowserSignIn.h"
#include "platform/PlatformChannels.h"

namespace halvo {

QList<SocialProvider> PlatformSocialSignIn::available() const
{
    return {SocialProvider::apple, SocialProvider::google};
}

QCoro::Task<std::optional<SocialCredential>> PlatformSocialSignIn::signIn(SocialProvider provider,
                                                                          std::optional<QUrl> origin) const
{
    if (!origin || origin->isEmpty() || !origin->isValid())
        throw SocialSignInException();
    // Lives in this coroutine's frame, so it must be awaited here rather than have its task
    // returned.
    const DesktopBrowserSignIn browser(&PlatformSocialSignIn::openInBrowser, std::chrono::seconds(180));
    co_return co_await browser.signIn(provider, *origin);
}

QCoro::Task<bool> PlatformSocialSignIn::openInBrowser(QUrl url)
{
    try {
        const QVariant opened = co_await PlatformChannels::instance().invokeMethod(
            QString::fromLatin1(channels::urlOpener), QStringLiteral("openUrl"), url.toString(QUrl::FullyEncoded));
        // An answer that is no boolean, such as an empty one, counts as not opened.
        co_return opened.toBool();
    } catch (const std::exception &) {
        co_return false;
    }
}

const SocialSignIn &socialSignInProvider()
{
    // Built on the first call and shared by all callers; it holds no state.
    static const PlatformSocialSignIn signIn;
    return signIn;
}

} // namespace halvo
