#pragma once
#include "platform/PlatformChannels.h"

#include <QObject>
#include <QStringList>

namespace halvo::host {

// Where one plug-in opens its channels. Everything a plug-in keeps lives under
// owner(), which goes with the registry.
class PluginRegistrar {
public:
    PluginRegistrar(QObject *owner, QStringList *channels) : _owner(owner), _channels(channels) {}
    QObject *owner() const { return _owner; }
    void addChannel(const QString &name, PlatformChannels::Handler handler);

private:
    QObject *_owner;
    QStringList *_channels;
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
