/*
 * Decides from a location and the workspace whether another page should be shown instead; an empty
 * result lets the location stand. appRedirect tests its rules in order and the first match wins:
 * signing in, then setup, then pages closed to guests or to certain agents. Nothing is remembered
 * between calls, so the answer must be asked for again when changeConcernsRedirect says so.
 */
#include "app/Redirect.h"

#include <QStringList>
#include <QUrl>

namespace halvo {
namespace {

const QString chats = QStringLiteral("/chats");

bool startsWithAny(const QString &path, std::initializer_list<const char *> prefixes)
{
    for (const char *prefix : prefixes)
        if (path.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

// The agent of a workspace files path: the route's id, or else the path's
// last segment.
QString workspacesAgentId(const QString &path)
{
    // Empty parts are dropped, so "/workspaces/a1/" still has two segments and gives "a1".
    const QStringList segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.size() == 2)
        return segments[1];
    return segments.isEmpty() ? QString() : segments.last();
}

} // namespace

bool isAccountPage(const QString &path)
{
    static const QStringList pages{QStringLiteral("/welcome"), QStringLiteral("/register"), QStringLiteral("/login"),
                                   QStringLiteral("/forgot"), QStringLiteral("/verify")};
    return pages.contains(path);
}

bool isSetupPage(const QString &path)
{
    return path == QLatin1String("/setup") || path.startsWith(QLatin1String("/avatars"));
}

std::optional<QString> appRedirect(const QString &location, const std::optional<Workspace> &workspace,
                                   bool sessionExpired)
{
    if (!workspace)
        return std::nullopt;
    const Workspace &w = *workspace;
    // Only the path counts: "/login?x=1" is judged as "/login".
    const QString path = QUrl(location).path();

    const bool hasToken = w.apiToken() && !w.apiToken()->isEmpty();
    // A guest needs no token and is not affected by an expired session. With token and email
    // stored but the session expired, the person counts as signed out and is sent to "/login",
    // because the email is known.
    const bool signedIn = w.guest() || (hasToken && w.accountEmail() && !sessionExpired);
    if (!signedIn) {
        // Pages that are themselves targets must stand, or the redirect would lead back to itself.
        if (isAccountPage(path))
            return std::nullopt;
        return w.hasSeenWelcome() || w.accountEmail() ? QStringLiteral("/login") : QStringLiteral("/welcome");
    }

    if (!w.onboardingCompleted()) {
        if (isSetupPage(path))
            return std::nullopt;
        return QStringLiteral("/setup");
    }
    // With the first agent made there is nothing left to set up.
    if (path == QLatin1String("/setup"))
        return chats;

    if (w.guest()
        && (path == QLatin1String("/tasks") || path == QLatin1String("/approvals") || path == QLatin1String("/calendar")))
        return chats;

    if (path.startsWith(QLatin1String("/workspaces/"))) {
        const auto agent = w.agent(workspacesAgentId(path));
        if (!agent || agent->agentType() == AgentType::chat)
            return chats;
    }

    if (path == QLatin1String("/overview"))
        return chats;

    if (!w.guest())
        return isAccountPage(path) ? std::optional<QString>(chats) : std::nullopt;

    if (path == QLatin1String("/welcome"))
        return chats;
    // Guests may still open the other account pages, such as "/register", to get an account.
    if (isAccountPage(path))
        return std::nullopt;
    if (path == QLatin1String("/knowledge") || path == QLatin1String("/setup"))
        return chats;
    // The trailing slash matters: "/usage/a1" is turned away here, plain "/usage" is not.
    if (startsWithAny(path, {"/workspaces/", "/usage/", "/chats/agent/", "/chats/new", "/avatars"}))
        return chats;
    return std::nullopt;
}

bool changeConcernsRedirect(const WorkspaceChange &change)
{
    return change.everything || change.account || change.agents;
}

} // namespace halvo
