#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace halvo {

// A notice the service has for the signed-in user, shown above the chat list.
struct ChatNotice {
    QString id;
    QString title;
    QString body; // empty when the service sent none

    friend bool operator==(const ChatNotice &, const ChatNotice &) = default;
};

// The notices of a GET /v1/notifications answer, in its order. An entry needs
// a string id, agent id and title; an id that could not go into a request path
// safely is skipped with the entry, since the notice could never be opened.
QList<ChatNotice> parseChatNotices(const QJsonObject &answer);

// How the list tells about a failed load of the notices, by the failure's
// HTTP status (none: no answer), in the current language.
QString noticeStatusText(std::optional<int> status);

// When to load the notices again after a failed load; none after a 401.
std::optional<std::chrono::seconds> noticeRetryDelay(std::optional<int> status,
                                                     std::optional<int> retryAfterSeconds);

} // namespace halvo
