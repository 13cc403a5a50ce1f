/*
 * Turns page parameters into location strings by appending encoded ids and optional query items to
 * literal paths. Ids go through pathSegment and optional query values through withQuery, so their
 * reserved characters never stand raw among the separators of the path or query. The branch roots
 * are read from branchPath by enum index. The functions share no state and can be called in any
 * order.
 */
#include "navigation/Locations.h"

#include <QUrl>

#include <initializer_list>
#include <utility>

namespace halvo::locations {

namespace {

using QueryItem = std::pair<const char *, std::optional<QString>>;

QString encoded(const QString &value)
{
    // Percent-encoding leaves only ASCII, so the Latin-1 step loses nothing: "a/b c" becomes
    // "a%2Fb%20c".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// `path` with the items that have a value, in the order given.
QString withQuery(QString path, std::initializer_list<QueryItem> items)
{
    // Becomes "&" only once an item is written, so the first item present gets the "?": with the
    // run "r1" and no tab, workspaceFiles ends in "?runId=r1". A value that is present but empty
    // is still written, as in "email=".
    QChar separator = QLatin1Char('?');
    for (const auto &[key, value] : items) {
        if (!value)
            continue;
        path += separator + QLatin1String(key) + QLatin1Char('=') + encoded(*value);
        separator = QLatin1Char('&');
    }
    return path;
}

std::optional<QString> pickValue(bool pick)
{
    // False leaves the item out of the query instead of writing "pick=false".
    return pick ? std::optional<QString>(QStringLiteral("true")) : std::nullopt;
}

} // namespace

QString pathSegment(const QString &value)
{
    // The encoding keeps dots as they are, so these two are spelled by hand, ".." as "%2E%2E"; a
    // value such as "a.b" needs no such care.
    if (value == QLatin1String(".") || value == QLatin1String(".."))
        return QString(value).replace(QLatin1Char('.'), QLatin1String("%2E"));
    return encoded(value);
}

QString welcome()
{
    return QStringLiteral("/welcome");
}
QString registration()
{
    return QStringLiteral("/register");
}

QString login(bool registered)
{
    return registered ? QStringLiteral("/login?registered=1") : QStringLiteral("/login");
}

QString forgot()
{
    return QStringLiteral("/forgot");
}
QString verify(const QString &email)
{
    return withQuery(QStringLiteral("/verify"), { { "email", email } });
}
QString setup()
{
    return QStringLiteral("/setup");
}

QString workspaceFiles(const QString &agentId, const std::optional<QString> &runId, const std::optional<QString> &tab)
{
    return withQuery(QStringLiteral("/workspaces/") + pathSegment(agentId), { { "tab", tab }, { "runId", runId } });
}

QString responseUsage(const QString &runId)
{
    return QStringLiteral("/usage/") + pathSegment(runId);
}

QString avatarLibrary(const std::optional<QString> &agentId, bool pick)
{
    return withQuery(QStringLiteral("/avatars"), { { "agent", agentId }, { "pick", pickValue(pick) } });
}

QString avatarNew(const std::optional<QString> &agentId, bool pick)
{
    return withQuery(QStringLiteral("/avatars/new"), { { "agent", agentId }, { "pick", pickValue(pick) } });
}

QString avatarEdit(const QString &presetId, const std::optional<QString> &agentId, bool pick)
{
    return withQuery(QStringLiteral("/avatars/") + pathSegment(presetId) + QStringLiteral("/edit"),
        { { "agent", agentId }, { "pick", pickValue(pick) } });
}

QString branchRoot(Branch branch)
{
    // The enum value is the index into branchPath's list, so the two must keep the same order.
    return branchPath(int(branch));
}
QString chats()
{
    return branchRoot(Branch::chats);
}
QString tasks()
{
    return branchRoot(Branch::tasks);
}
QString approvals()
{
    return branchRoot(Branch::approvals);
}
QString profile()
{
    return branchRoot(Branch::profile);
}
QString overview()
{
    return branchRoot(Branch::overview);
}
QString knowledge()
{
    return branchRoot(Branch::knowledge);
}
QString calendar()
{
    return branchRoot(Branch::calendar);
}

QString createAgent()
{
    return QStringLiteral("/chats/new");
}
QString chat(const QString &agentId)
{
    return QStringLiteral("/chats/chat/") + pathSegment(agentId);
}
QString agentProfile(const QString &agentId)
{
    return QStringLiteral("/chats/agent/") + pathSegment(agentId);
}
QString settings()
{
    return QStringLiteral("/profile/settings");
}

} // namespace halvo::locations
