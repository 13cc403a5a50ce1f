#include "plugins/PluginRegistry.h"

#include "plugins/Plugins.h"

namespace halvo::host {

void unknownMethod(const QString &channel, const QString &method)
{
    throw MissingPluginException(
        QStringLiteral("No implementation found for method %1 on channel %2").arg(method, channel));
}

void PluginRegistrar::addChannel(const QString &name, PlatformChannels::Handler handler)
{
    PlatformChannels::instance().registerHandler(name, std::move(handler));
    _channels->append(name);
}

PluginRegistry::~PluginRegistry()
{
    for (const QString &channel : std::as_const(_channels))
        PlatformChannels::instance().unregisterHandler(channel);
}

PluginRegistrar PluginRegistry::registrarFor(const QString &pluginKey)
{
    _keys.append(pluginKey);
    return PluginRegistrar(this, &_channels);
}

void registerGeneratedPlugins(PluginRegistry &registry)
{
    FilePickerPlugin::registerWith(registry.registrarFor(QStringLiteral("FilePickerPlugin")));
    FileSelectorPlugin::registerWith(registry.registrarFor(QStringLiteral("FileSelectorPlugin")));
    SpeechOutputPlugin::registerWith(registry.registrarFor(QStringLiteral("SpeechOutputPlugin")));
    SignInPlugin::registerWith(registry.registrarFor(QStringLiteral("GoogleSignInPlugin")),
                               QString::fromLatin1(channels::googleSignIn));
    AppVersionPlugin::registerWith(registry.registrarFor(QStringLiteral("AppVersionPlugin")));
    PdfRendererPlugin::registerWith(registry.registrarFor(QStringLiteral("PdfRendererPlugin")));
    SignInPlugin::registerWith(registry.registrarFor(QStringLiteral("AppleSignInPlugin")),
                               QString::fromLatin1(channels::appleSignIn));
    SpeechRecognitionPlugin::registerWith(registry.registrarFor(QStringLiteral("SpeechRecognitionPlugin")));
    UrlOpenerPlugin::registerWith(registry.registrarFor(QStringLiteral("UrlOpenerPlugin")));
}

} // namespace halvo::host
