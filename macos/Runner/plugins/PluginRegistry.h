#pragma once
#include "platform/PlatformChannels.h"

#include <QObject>
#include <QStringList>

#include <functional>

namespace halvo::host {

// Where one plug-in opens its channels. Everything a plug-in keeps lives under
// owner(), which goes with the registry. (Defined here whole: the voice
// plug-ins, in a library of their own, register through it too.)
class PluginRegistrar {
public:
    using Sink = std::function<void(const QString &name, PlatformChannels::Handler handler)>;

    PluginRegistrar(QObject *owner, QStringList *channels) : _owner(owner), _channels(channels) {}
    // Hands each handler to `sink` instead of opening its channel: for a
    // channel that is already open and passes its calls on.
    PluginRegistrar(QObject *owner, Sink sink) : _owner(owner), _sink(std::move(sink)) {}
    QObject *owner() const { return _owner; }
    void addChannel(const QString &name, PlatformChannels::Handler handler)
    {
        if (_sink) {
            _sink(name, std::move(handler));
            return;
        }
        PlatformChannels::instance().registerHandler(name, std::move(handler));
        _channels->append(name);
    }

private:
    QObject *_owner;
    QStringList *_channels = nullptr;
    Sink _sink;
};

// The host's plug-ins, each registered under its own class name. The
// channels go again when the registry does, so no handler outlives what it
// points to.
class PluginRegistry : public QObject {
    Q_OBJECT
public:
    explicit PluginRegistry(QObject *parent = nullptr) : QObject(parent) {}
    ~PluginRegistry() override;

    PluginRegistrar registrarFor(const QString &pluginKey);
    // Plug-in keys in the order they asked for a registrar.
    const QStringList &pluginKeys() const { return _keys; }

private:
    QStringList _keys;
    QStringList _channels;
};

// Registers every plug-in of the host, in its fixed order.
void registerGeneratedPlugins(PluginRegistry &registry);

} // namespace halvo::host
