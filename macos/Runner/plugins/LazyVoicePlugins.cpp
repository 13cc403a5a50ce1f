#include "plugins/Plugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QPointer>

#include <memory>

namespace halvo::host {

namespace {

// The real handler of a voice channel, once its library is loaded.
struct VoiceSlot {
    PlatformChannels::Handler real;
};

QCoro::Task<QVariant> forward(std::shared_ptr<VoiceSlot> slot, QPointer<QObject> owner, const char *key,
                              QString channel, VoiceLoader load, QString method, QVariant arguments)
{
    if (!slot->real) {
        if (!owner)
            unknownMethod(channel, method);
        const VoiceEntry entry = load();
        PluginRegistrar sink(owner, [slot](const QString &, PlatformChannels::Handler handler) {
            slot->real = std::move(handler);
        });
        entry(key, &sink);
        if (!slot->real)
            throw MissingPluginException(QStringLiteral("The voice library has no plug-in %1").arg(QLatin1String(key)));
    }
    // Copied: the call keeps its handler whatever happens to the slot.
    const PlatformChannels::Handler handler = slot->real;
    QCoro::Task<QVariant> call = handler(method, arguments);
    co_return co_await std::move(call);
}

void registerLazily(PluginRegistrar registrar, const char *key, const QString &channel, VoiceLoader load)
{
    auto slot = std::make_shared<VoiceSlot>();
    QPointer<QObject> owner = registrar.owner();
    registrar.addChannel(channel, [slot, owner, key, channel, load](const QString &method, const QVariant &arguments) {
        return forward(slot, owner, key, channel, load, method, arguments);
    });
}

} // namespace

VoiceEntry loadVoiceLibrary()
{
    static VoiceEntry entry = nullptr;
    if (entry)
        return entry;
    // Beside the program in the build, in the library folder once installed;
    // by its name (already loaded, or on the system's path) last.
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList candidates{dir + QStringLiteral("/libHalvoVoice.so"),
                                 QDir::cleanPath(dir + QStringLiteral("/../" HALVO_INSTALL_LIBDIR "/libHalvoVoice.so")),
                                 QStringLiteral("HalvoVoice")};
    QString errors;
    for (const QString &candidate : candidates) {
        QLibrary library(candidate);
        // Kept loaded for the rest of the run: its plug-ins live until the end.
        library.setLoadHints(QLibrary::PreventUnloadHint);
        if (auto found = reinterpret_cast<VoiceEntry>(library.resolve("halvoRegisterVoicePlugin"))) {
            entry = found;
            return entry;
        }
        errors += QLatin1Char('\n') + library.errorString();
    }
    throw MissingPluginException(QStringLiteral("The voice library could not be loaded:") + errors);
}

void VoicePlugins::registerWith(PluginRegistrar registrar, const char *pluginKey, VoiceLoader load)
{
    const bool output = qstrcmp(pluginKey, "SpeechOutputPlugin") == 0;
    registerLazily(registrar, output ? "SpeechOutputPlugin" : "SpeechRecognitionPlugin",
                   QString::fromLatin1(output ? channels::speechOutput : channels::speechRecognition), std::move(load));
}

} // namespace halvo::host
