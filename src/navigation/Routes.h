#pragma once
#include <QHash>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace halvo {

// The names under which screens register their page builders.
namespace routes {
inline constexpr char welcome[] = "welcome"; // /welcome
inline constexpr char registration[] = "register"; // /register
inline constexpr char login[] = "login"; // /login?registered=1
inline constexpr char forgot[] = "forgot"; // /forgot
inline constexpr char verify[] = "verify"; // /verify?email=
inline constexpr char setup[] = "setup"; // /setup
inline constexpr char workspaceFiles[] = "workspaces"; // /workspaces/:id?runId=&tab=
inline constexpr char responseUsage[] = "usage"; // /usage/:id
inline constexpr char avatarLibrary[] = "avatars"; // /avatars?agent=&pick=
inline constexpr char avatarNew[] = "avatarNew"; // /avatars/new?agent=&pick=
inline constexpr char avatarEdit[] = "avatarEdit"; // /avatars/:id/edit?agent=&pick=
// Shell branches and their children.
inline constexpr char chats[] = "chats"; // /chats (the chat list on narrow windows)
inline constexpr char createAgent[] = "chatsNew"; // /chats/new, over the shell
inline constexpr char chat[] = "chat"; // /chats/chat/:id
inline constexpr char agentProfile[] = "agentProfile"; // /chats/agent/:id
inline constexpr char tasks[] = "tasks"; // /tasks
inline constexpr char approvals[] = "approvals"; // /approvals
inline constexpr char profile[] = "profile"; // /profile
inline constexpr char settings[] = "settings"; // /profile/settings, over the shell
inline constexpr char overview[] = "overview"; // /overview
inline constexpr char knowledge[] = "knowledge"; // /knowledge
inline constexpr char calendar[] = "calendar"; // /calendar
} // namespace routes

// The shell's branches, by index.
enum class Branch { chats = 0, tasks = 1, approvals = 2, profile = 3, overview = 4, knowledge = 5, calendar = 6 };
inline constexpr int branchCount = 7;
// The branch root's path ("/chats", "/tasks", ...).
QString branchPath(int branch);

// A location split into its path and query. Paths are compared without a
// trailing slash ("/chats/" is "/chats").
struct Location {
    QString path;
    QUrlQuery query;

    static Location parse(const QString &location);
    QString toString() const;
};

// What a location matched: the route's name, its path parameters and the
// location's query.
struct RouteMatch {
    QString name;
    QString location;
    QString path;
    QHash<QString, QString> parameters;
    QUrlQuery query;

    QString parameter(const QString &key) const { return parameters.value(key); }
    // The query value (decoded), or none when the key is absent.
    std::optional<QString> queryValue(const QString &key) const;

    // -1 for pages outside the shell.
    int branch = -1;
    // True for the root page of a branch (no page over it in that branch).
    bool branchRoot = false;
    // True for shell children shown over the whole shell (/chats/new, /profile/settings).
    bool overShell = false;
};

// The route of a path, or none when no route matches.
std::optional<RouteMatch> matchRoute(const QString &location);

// The fixed redirects of the route table ("/" to "/chats", "/chat/:id" to
// "/chats/chat/:id", ...), or none when the path has none.
std::optional<QString> routeRedirect(const QString &location);

} // namespace halvo
