/*
 * Hands each plug-in a registrar that opens channels and notes their names in the registry, which
 * takes the handlers away again when it is destroyed.
 */
#include "plugins/PluginRegistry.h"

#include "plugins/Plugins.h"

namespace halvo::host {

// This body runs before QObject's destructor deletes the children, so the handlers are gone before
// the plug-in objects they use.
PluginRegistry::~PluginRegistry()
{
    for (const QString &channel : std::as_const(_channels))
        PlatformChannels::instance().unregisterHandler(channel);
}

// The registrar points at this registry and its channel list, so it must not be used after the
// registry is gone.
PluginRegistrar PluginRegistry::registrarFor(const QString &pluginKey)
{
    _keys.append(pluginKey);
    return PluginRegistrar(this, &_channels);
}

// The key given to registrarFor() is only recorded; which channel opens is decided by the plug-in
// or by the second argument.
void registerGeneratedPlugins(PluginRegistry &registry)
{
    FilePickerPlugin::registerWith(registry.registrarFor(QStringLiteral("FilePickerPlugin")));
    FileSelectorPlugin::registerWith(registry.registrarFor(QStringLiteral("FileSelectorPlugin")));
    VoicePlugins::registerWith(registry.registrarFor(QStringLiteral("SpeechOutputPlugin")), "SpeechOutputPlugin");
    SignInPlugin::registerWith(registry.registrarFor(QStringLiteral("GoogleSignInPlugin")),
                               QString::fromLatin1(channels::googleSignIn));
    AppVersionPlugin::registerWith(registry.registrarFor(QStringLiteral("AppVersionPlugin")));
    PdfRendererPlugin::registerWith(registry.registrarFor(QStringLiteral("PdfRendererPlugin")));
    SignInPlugin::registerWith(registry.registrarFor(QStringLiteral("AppleSignInPlugin")),
                               QString::fromLatin1(channels::appleSignIn));
    VoicePlugins::registerWith(registry.registrarFor(QStringLiteral("SpeechRecognitionPlugin")), "SpeechRecognitionPlugin");
    UrlOpenerPlugin::registerWith(registry.registrarFor(QStringLiteral("UrlOpenerPlugin")));
}

} // namespace halvo::host
