/*
 * Holds the plug-ins that keep no state between calls: sign-in channels that refuse every method,
 * the build's version, and the opening of links. A link passes through isOpenableUrl() before it
 * reaches the desktop, and one that is refused answers false, not an error.
 */
#include "plugins/Plugins.h"

#include "BuildSettings.h"

#include <QDesktopServices>

namespace halvo::host {

void SignInPlugin::registerWith(PluginRegistrar registrar, const QString &channel)
{
    registrar.addChannel(channel, [channel](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
        // With no co_return, this lambda is a plain function, so the exception leaves the call
        // itself and not a task.
        unknownMethod(channel, method);
    });
}

void AppVersionPlugin::registerWith(PluginRegistrar registrar)
{
    registrar.addChannel(QString::fromLatin1(channels::appVersion),
                         [](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
                             if (method != QLatin1String("getInfo"))
                                 unknownMethod(QString::fromLatin1(channels::appVersion), method);
                             co_return QVariantMap{{QStringLiteral("version"), QString::fromUtf8(build::appVersion)},
                                                   {QStringLiteral("buildNumber"), QString::fromUtf8(build::buildNumber)}};
                         });
}

bool isOpenableUrl(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !url.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return url.toString() == QLatin1String("app-settings:");
}

void UrlOpenerPlugin::registerWith(PluginRegistrar registrar)
{
    registrar.addChannel(QString::fromLatin1(channels::urlOpener),
                         [](const QString &method, const QVariant &arguments) -> QCoro::Task<QVariant> {
                             if (method != QLatin1String("openUrl"))
                                 unknownMethod(QString::fromLatin1(channels::urlOpener), method);
                             // Checked by type because toString() would also turn a number into
                             // text.
                             if (arguments.typeId() != QMetaType::QString)
                                 co_return false;
                             // Strict parsing does not repair malformed text; it gives an invalid
                             // URL, which the next check turns down.
                             const QUrl url(arguments.toString(), QUrl::StrictMode);
                             if (!isOpenableUrl(url))
                                 co_return false;
                             // This desktop has no settings page of its own for the app.
                             if (url.scheme() == QLatin1String("app-settings"))
                                 co_return false;
                             co_return QDesktopServices::openUrl(url);
                         });
}

} // namespace halvo::host
