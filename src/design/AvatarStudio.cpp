/*
 * Turns studio routes into typed values and back: query parameters into a StudioQuery, a
 * StudioQuery into locations, and a template into the QVariant a page hands over. pushStudioPage()
 * pushes a location and unpacks what comes back.
 */
#include "design/AvatarStudio.h"

#include "navigation/Locations.h"
#include "navigation/Navigator.h"


namespace halvo {

StudioQuery StudioQuery::from(const RouteMatch &match)
{
    StudioQuery query;
    query.agentId = match.queryValue(QStringLiteral("agent"));
    query.pick = match.queryValue(QStringLiteral("pick")) == QStringLiteral("true");
    return query;
}

QString avatarLibraryLocation(const StudioQuery &query)
{
    return locations::avatarLibrary(query.agentId, query.pick);
}

QString avatarEditorLocation(const std::optional<QString> &presetId, const StudioQuery &query)
{
    return presetId ? locations::avatarEdit(*presetId, query.agentId, query.pick)
                    : locations::avatarNew(query.agentId, query.pick);
}

QVariant presetResult(const AvatarPreset &preset)
{
    return QVariant::fromValue(preset);
}

std::optional<AvatarPreset> presetFromResult(const QVariant &result)
{
    // canConvert() alone would also accept a type that merely converts to a template, so the exact
    // type is required; an empty result ends here too.
    if (!result.canConvert<AvatarPreset>() || result.metaType() != QMetaType::fromType<AvatarPreset>())
        return std::nullopt;
    return result.value<AvatarPreset>();
}

// `location` is taken by value so that it stays alive in the coroutine while the page is open.
QCoro::Task<std::optional<AvatarPreset>> pushStudioPage(QWidget *from, QString location)
{
    Navigator *navigator = Navigator::of(from);
    if (!navigator)
        co_return std::nullopt;
    const QVariant result = co_await navigator->push(location);
    co_return presetFromResult(result);
}

QString avatarKindTitle(AvatarKind kind)
{
    QString name = enumName(kind);
    name[0] = name[0].toUpper();
    return name;
}

} // namespace halvo
