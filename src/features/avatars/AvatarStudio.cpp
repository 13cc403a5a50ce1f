/*
 * Translates between the studio's pages and the router. StudioQuery is read from a route and
 * written back into the locations of the library and the editor, so agent and pick survive from
 * page to page. Templates travel back as a QVariant, which pushStudioPage awaits and unpacks.
 */
#include "features/avatars/AvatarStudio.h"

#include "app/Router.h"
#include "app/Routes.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace halvo {

StudioQuery StudioQuery::from(const RouteMatch &match)
{
    StudioQuery query;
    query.agentId = match.queryValue(QStringLiteral("agent"));
    query.pick = match.queryValue(QStringLiteral("pick")) == QStringLiteral("true");
    return query;
}

QString StudioQuery::toQueryString() const
{
    QUrlQuery query;
    // Encoded first because QUrlQuery reads percent sequences in a value: an id "a%41" goes in as
    // "a%2541" and would otherwise turn into "aA".
    if (agentId)
        query.addQueryItem(QStringLiteral("agent"), QString::fromLatin1(QUrl::toPercentEncoding(*agentId)));
    if (pick)
        query.addQueryItem(QStringLiteral("pick"), QStringLiteral("true"));
    return query.toString(QUrl::FullyEncoded);
}

namespace {
QString withQuery(QString path, const StudioQuery &query)
{
    const QString encoded = query.toQueryString();
    return encoded.isEmpty() ? path : path + QLatin1Char('?') + encoded;
}
} // namespace

QString avatarLibraryLocation(const StudioQuery &query)
{
    return withQuery(QStringLiteral("/avatars"), query);
}

QString avatarEditorLocation(const std::optional<QString> &presetId, const StudioQuery &query)
{
    // Encoding keeps the id within one path segment: "a/b" gives "/avatars/a%2Fb/edit".
    const QString path = presetId
                             ? QStringLiteral("/avatars/%1/edit").arg(QString::fromLatin1(QUrl::toPercentEncoding(*presetId)))
                             : QStringLiteral("/avatars/new");
    return withQuery(path, query);
}

QVariant presetResult(const AvatarPreset &preset)
{
    return QVariant::fromValue(preset);
}

std::optional<AvatarPreset> presetFromResult(const QVariant &result)
{
    // canConvert also accepts types that merely convert to a template; the second test insists on
    // the exact type. A page closed without a result gives nullopt.
    if (!result.canConvert<AvatarPreset>() || result.metaType() != QMetaType::fromType<AvatarPreset>())
        return std::nullopt;
    return result.value<AvatarPreset>();
}

QCoro::Task<std::optional<AvatarPreset>> pushStudioPage(QWidget *from, QString location)
{
    QPointer<Router> router = Router::of(from);
    if (!router)
        co_return std::nullopt;
    const QVariant result = co_await router->push(location);
    co_return presetFromResult(result);
}

QString avatarKindTitle(AvatarKind kind)
{
    QString name = enumName(kind);
    name[0] = name[0].toUpper();
    return name;
}

} // namespace halvo
