/*
 * Turns links from outside into in-app locations and decides where a return from the background
 * leads. chatLocation checks scheme, host and number of path segments, then the id, and gives
 * nothing as soon as one does not fit. resumeLocation looks only at the path and the time away.
 */
#include "app/ChatLinks.h"

#include "BuildSettings.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace halvo {

namespace {

bool isChatId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,80}$"));
    return pattern.match(id).hasMatch();
}

// The path's segments; a trailing or doubled slash gives an empty segment,
// which no chat id matches.
QStringList segments(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    // "/chat/abc" gives "chat" and "abc"; "/chat/abc/" gives a third, empty segment and so fails
    // the count in chatLocation.
    return path.mid(1).split(QLatin1Char('/'));
}

} // namespace

std::optional<QString> chatLocation(const std::optional<QString> &link)
{
    return chatLocation(link, QString::fromUtf8(build::chatLinkHost));
}

std::optional<QString> chatLocation(const std::optional<QString> &link, const QString &webHost)
{
    if (!link || link->isEmpty() || *link == QLatin1String("/"))
        return std::nullopt;
    const QUrl url(*link, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    // The path stays percent-encoded, so an escaped slash cannot split a segment, and an id
    // containing an escape fails on its percent sign.
    const QStringList parts = segments(url.path(QUrl::FullyEncoded));
    QString id;
    if (scheme == QLatin1String("halvo") && host == QLatin1String("chat") && parts.size() == 1) {
        id = parts[0];
    } else if (scheme == QLatin1String("https") && !host.isEmpty() && host == webHost.toLower() && parts.size() == 2
               && parts[0] == QLatin1String("chat")) {
        id = parts[1];
    } else {
        return std::nullopt;
    }
    if (!isChatId(id))
        return std::nullopt;
    return QStringLiteral("/chat/") + id;
}

std::optional<QString> resumeLocation(const QString &path, std::chrono::milliseconds away)
{
    using namespace std::chrono_literals;
    // Exactly five minutes already counts as away.
    if (away < 300s)
        return std::nullopt;
    // "/chats/chat/abc" leads to the list, while "/chats" has no trailing slash to match and
    // stays, as does "/chats/new".
    if (path.startsWith(QLatin1String("/chats/")) && path != QLatin1String("/chats/new"))
        return QStringLiteral("/chats");
    if (path.startsWith(QLatin1String("/workspaces/")) || path.startsWith(QLatin1String("/usage/")))
        return QStringLiteral("/chats");
    return std::nullopt;
}

} // namespace halvo
