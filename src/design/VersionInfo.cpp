#include "design/VersionInfo.h"

#include "design/TextBinding.h"
#include "data/BuildInfo.h"
#include "l10n/Language.h"

#include <QPointer>

namespace halvo {

namespace {
QString ellipsis()
{
    return QStringLiteral("…");
}
} // namespace

VersionInfo::VersionInfo(std::optional<QString> serviceUrl, bool centered, QWidget *parent)
    : ThemedLabel({}, currentTheme().text.bodySmall.withSize(11.5).withColor(ColorRole::onSurfaceVariant), parent),
      _serviceUrl(std::move(serviceUrl)),
      _centered(centered)
{
    setObjectName(QStringLiteral("version-info"));
    setAlignment((centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    // "not reachable" and the accessible name follow the language.
    onLanguageChange(this, [this] { _show(); });
    _load();
}

void VersionInfo::setServiceUrl(std::optional<QString> serviceUrl)
{
    if (serviceUrl == _serviceUrl)
        return;
    _serviceUrl = std::move(serviceUrl);
    _load();
}

void VersionInfo::setCentered(bool centered)
{
    if (centered == _centered)
        return;
    _centered = centered;
    setAlignment((centered ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
}

QCoro::Task<void> VersionInfo::_load()
{
    QPointer<VersionInfo> self(this);
    // Each load outdates the one before: a slow answer about an address the
    // user has since changed must not land on the line.
    const quint64 generation = ++_generation;
    _loading = true;
    _serverText.reset();
    _show();

    // Both questions are asked at once; the tasks start running here.
    QCoro::Task<QString> app = BuildInfo::app();
    QCoro::Task<std::optional<QString>> server = BuildInfo::server(_serviceUrl.value_or(QString()));
    const QString appText = co_await app;
    const std::optional<QString> serverText = co_await server;
    if (!self || generation != _generation)
        co_return;
    _loading = false;
    _appText = appText;
    _serverText = serverText;
    _show();
}

void VersionInfo::_show()
{
    // The app text of an earlier answer stays while the server is asked again.
    const QString server = _loading ? ellipsis() : _serverText.value_or(tx("not reachable", "nicht erreichbar"));
    const QString line = QStringLiteral("App ") + _appText.value_or(ellipsis()) + QStringLiteral(" · Server ") + server;
    setText(line);
    // Announced under its own name, with the versions as what it says.
    setAccessibleName(tx("App and server version", "Version der App und des Servers"));
    setAccessibleDescription(line);
}

} // namespace halvo
