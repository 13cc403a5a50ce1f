/*
 * Matches location strings against a fixed table of patterns and yields the route's name,
 * parameters, query and place in the shell. Location::parse first splits off the query and
 * normalizes the path; the path is then cut into segments while still encoded, and matchPattern
 * compares them with each row's until one fits. routeRedirect reads the same kind of segments but
 * stands apart: matchRoute does not follow redirects, so "/" matches no route until the caller has
 * asked for its redirect.
 */
#include "navigation/Routes.h"

#include <QStringList>
#include <QUrl>

namespace halvo {
namespace {

// One route of the table. The last three fields are copied into RouteMatch as they stand, and
// `branch` must agree with the values of the Branch enum, or be -1.
struct RouteRow {
    const char *pattern;
    const char *name;
    int branch;
    bool branchRoot;
    bool overShell;
};

// The route table, in matching order.
const RouteRow routeTable[] = {
    { "/welcome", routes::welcome, -1, false, false },
    { "/register", routes::registration, -1, false, false },
    { "/login", routes::login, -1, false, false },
    { "/forgot", routes::forgot, -1, false, false },
    { "/verify", routes::verify, -1, false, false },
    { "/setup", routes::setup, -1, false, false },
    { "/workspaces/:id", routes::workspaceFiles, -1, false, false },
    { "/usage/:id", routes::responseUsage, -1, false, false },
    { "/chats", routes::chats, 0, true, false },
    { "/chats/new", routes::createAgent, 0, false, true },
    { "/chats/chat/:id", routes::chat, 0, false, false },
    { "/chats/agent/:id", routes::agentProfile, 0, false, false },
    { "/tasks", routes::tasks, 1, true, false },
    { "/approvals", routes::approvals, 2, true, false },
    { "/profile", routes::profile, 3, true, false },
    { "/profile/settings", routes::settings, 3, false, true },
    { "/overview", routes::overview, 4, true, false },
    { "/knowledge", routes::knowledge, 5, true, false },
    { "/calendar", routes::calendar, 6, true, false },
    { "/avatars", routes::avatarLibrary, -1, false, false },
    { "/avatars/new", routes::avatarNew, -1, false, false },
    { "/avatars/:id/edit", routes::avatarEdit, -1, false, false },
};

// The path's segments as they stand in the location (still percent-encoded).
QStringList segmentsOf(const QString &path)
{
    // Empty parts are dropped, so "/chats//new" has the same segments as "/chats/new", and "/" has
    // none.
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Matches the pattern's segments; a ":name" segment takes any one segment.
bool matchPattern(const QString &pattern, const QStringList &segments, QHash<QString, QString> &parameters)
{
    const QStringList parts = segmentsOf(pattern);
    if (parts.size() != segments.size())
        return false;
    // Filled apart from `parameters`, which stays untouched when a later segment fails.
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (parts[i].startsWith(QLatin1Char(':'))) {
            // Decoded only after the split, so an encoded slash stays inside its value:
            // "/chats/chat/a%2Fb" has three segments and the id "a/b".
            const QString value = QUrl::fromPercentEncoding(segments[i].toUtf8());
            if (value.isEmpty())
                return false;
            found.insert(parts[i].mid(1), value);
        } else if (parts[i] != segments[i]) {
            return false;
        }
    }
    parameters = found;
    return true;
}

} // namespace

QString branchPath(int branch)
{
    // In the order of the Branch enum; an index outside 0 to 6 gives a null string.
    static const char *const paths[branchCount]
        = { "/chats", "/tasks", "/approvals", "/profile", "/overview", "/knowledge", "/calendar" };
    return branch >= 0 && branch < branchCount ? QString::fromLatin1(paths[branch]) : QString();
}

Location Location::parse(const QString &location)
{
    Location result;
    // For example, "/chats/?a=1#x" is cut here into "/chats/" and "a=1#x"; the fragment and the
    // trailing slash then go, which leaves "/chats" and "a=1".
    const qsizetype mark = location.indexOf(QLatin1Char('?'));
    QString path = mark < 0 ? location : location.left(mark);
    const qsizetype fragment = path.indexOf(QLatin1Char('#'));
    if (fragment >= 0)
        path.truncate(fragment);
    if (mark >= 0) {
        QString query = location.mid(mark + 1);
        const qsizetype hash = query.indexOf(QLatin1Char('#'));
        if (hash >= 0)
            query.truncate(hash);
        result.query = QUrlQuery(query);
    }
    // An empty location becomes "/" here, and the size check below keeps that one slash.
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    result.path = path;
    return result;
}

QString Location::toString() const
{
    const QString q = query.toString(QUrl::FullyEncoded);
    // An empty query leaves no "?" behind, so "/chats?" comes back as "/chats".
    return q.isEmpty() ? path : path + QLatin1Char('?') + q;
}

std::optional<QString> RouteMatch::queryValue(const QString &key) const
{
    // Tells an absent key from an empty value: "?tab=" gives an empty string, a query without
    // `tab` gives none. Of a repeated key the first value counts.
    if (!query.hasQueryItem(key))
        return std::nullopt;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

std::optional<RouteMatch> matchRoute(const QString &location)
{
    const Location parsed = Location::parse(location);
    const QStringList segments = segmentsOf(parsed.path);
    // The first row that fits wins, so a literal pattern has to stand before one whose ":" segment
    // would take it too.
    for (const RouteRow &row : routeTable) {
        QHash<QString, QString> parameters;
        if (!matchPattern(QString::fromLatin1(row.pattern), segments, parameters))
            continue;
        RouteMatch match;
        match.name = QString::fromLatin1(row.name);
        // Rebuilt from the parsed parts, so it is normalized and has no fragment.
        match.location = parsed.toString();
        match.path = parsed.path;
        match.parameters = parameters;
        match.query = parsed.query;
        match.branch = row.branch;
        match.branchRoot = row.branchRoot;
        match.overShell = row.overShell;
        return match;
    }
    return std::nullopt;
}

std::optional<QString> routeRedirect(const QString &location)
{
    // Redirects look at the path alone; a query on the given location is not carried over.
    const Location parsed = Location::parse(location);
    const QStringList segments = segmentsOf(parsed.path);
    if (segments.isEmpty())
        return QStringLiteral("/chats");
    if (segments.size() == 2 && segments[0] == QLatin1String("agents") && segments[1] == QLatin1String("new"))
        return QStringLiteral("/chats/new");
    // The id is still encoded and is passed on that way: encoding it again would turn "%2F" into
    // "%252F".
    if (segments.size() == 2 && segments[0] == QLatin1String("chat"))
        return QStringLiteral("/chats/chat/") + segments[1];
    if (segments.size() == 2 && segments[0] == QLatin1String("agent"))
        return QStringLiteral("/chats/agent/") + segments[1];
    if (segments.size() == 1 && segments[0] == QLatin1String("settings"))
        return QStringLiteral("/profile/settings");
    return std::nullopt;
}

} // namespace halvo
