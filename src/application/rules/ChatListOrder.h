#pragma once
#include "domain/Agent.h"
#include "domain/Message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace halvo {

// What one row of the chat list needs of an agent's conversation.
struct ChatSummary {
    // When the conversation last moved: the last message's time, whatever it
    // is (context markers too); 1 January 2000, local time, without messages.
    qint64 sortMicros = 0;
    // The id of that last message, to tell a token of it from a new message.
    QString lastId;
    // The last message that is not a context marker: the row's time and preview.
    std::optional<Message> shown;
};

// The summary of a conversation given oldest first (Workspace::conversation).
ChatSummary chatSummary(const QList<Message> &conversation);
// The time an agent without messages sorts by.
qint64 noMessagesSortMicros();

// The search keeps agents whose name or role contains the query, in any letter
// case; an empty query keeps every agent.
bool matchesChatQuery(const Agent &agent, const QString &query);

// Newest conversation first. The order of equal times is not fixed.
bool sortsBefore(const ChatSummary &a, const ChatSummary &b);

// The preview line: a pending message says the answer is being prepared (the
// pending flag alone decides), a working agent says so, else the text on one
// line (its first `previewLength` characters after leading blanks), else the
// invitation to say hello. In the current language.
inline constexpr qsizetype previewLength = 300;
QString chatPreview(const std::optional<Message> &shown, bool working);

// The row's time: the time of day for today, "Yesterday" for the day before,
// else the short date; empty without a message. In the current language.
QString chatTimeLabel(const std::optional<Message> &shown, const QDateTime &now);

} // namespace halvo
