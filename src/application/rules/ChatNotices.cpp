/*
 * Turns the service's notification answer into notices for the chat list and, when loading fails,
 * turns the failure's HTTP status into a sentence and a waiting time. An answer without a
 * notifications array gives an empty list, not an error. The two functions that take a status each
 * judge it on their own, so a status given a case in one may need one in the other.
 */
#include "application/rules/ChatNotices.h"

#include "data/runtime/AgentRuntime.h"
#include "l10n/Language.h"

#include <QJsonArray>

namespace halvo {

QList<ChatNotice> parseChatNotices(const QJsonObject &answer)
{
    QList<ChatNotice> notices;
    const QJsonArray entries = answer.value(QLatin1String("notifications")).toArray();
    for (const QJsonValue &entry : entries) {
        const QJsonObject object = entry.toObject();
        const QJsonValue id = object.value(QLatin1String("id"));
        const QJsonValue agentId = object.value(QLatin1String("agentId"));
        const QJsonValue title = object.value(QLatin1String("title"));
        // A missing key gives an undefined value, which is not a string, so this check covers
        // absent and mistyped fields alike.
        if (!id.isString() || !agentId.isString() || !title.isString())
            continue;
        if (!AgentRuntime::safeId(id.toString()))
            continue;
        const QJsonValue body = object.value(QLatin1String("body"));
        notices.append({id.toString(), title.toString(), body.isString() ? body.toString() : QString()});
    }
    return notices;
}

QString noticeStatusText(std::optional<int> status)
{
    if (status == 429)
        return tx("The server is reachable. Syncing pauses briefly because of too many requests.",
                  "Der Server ist erreichbar. Die Synchronisierung pausiert kurz wegen zu vieler Anfragen.");
    if (status == 401)
        return tx("Your session has expired. Please sign in again.",
                  "Deine Sitzung ist abgelaufen. Bitte erneut anmelden.");
    if (!status)
        return tx("No network. Saved chats stay visible.", "Kein Netz. Gespeicherte Chats bleiben sichtbar.");
    return tx("Notifications could not be loaded right now. Saved chats stay visible.",
              "Benachrichtigungen konnten gerade nicht geladen werden. Gespeicherte Chats bleiben sichtbar.");
}

// A 401 has no delay, since loading again would not renew the session. A 429 waits as long as the
// given time, or 60 seconds without one; everything else, no answer included, waits 30.
std::optional<std::chrono::seconds> noticeRetryDelay(std::optional<int> status, std::optional<int> retryAfterSeconds)
{
    if (status == 401)
        return std::nullopt;
    if (status == 429)
        return std::chrono::seconds(retryAfterSeconds.value_or(60));
    return std::chrono::seconds(30);
}

} // namespace halvo
