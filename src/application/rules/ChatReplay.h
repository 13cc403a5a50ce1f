#pragma once
#include "domain/Message.h"
#include "domain/MessageList.h"
#include "l10n/Text.h"

#include <QList>
#include <QString>

#include <variant>

namespace halvo {

// What repeating a chat message does. decideReplay() is the only maker.
// Send the text again as a new user message of the same chat.
struct ChatReplay {
    QString text;
    bool operator==(const ChatReplay &) const = default;
};
// Run the task with this id again.
struct TaskReplay {
    QString taskId;
    bool operator==(const TaskReplay &) const = default;
};
// Run the agent's recurring task (schedule) with this id now.
struct RoutineReplay {
    QString routineId;
    bool operator==(const RoutineReplay &) const = default;
};
// Nothing can be repeated.
struct BlockedReplay {
    bool operator==(const BlockedReplay &) const = default;
};
using MessageReplay = std::variant<ChatReplay, TaskReplay, RoutineReplay, BlockedReplay>;

// What repeating `message` does, given the workspace's whole message list in
// its stored order: a user's message is sent again; a task's or a routine's
// reply restarts it; a chat reply is regenerated only when the message of the
// same agent directly before it is the user's non-blank question.
MessageReplay decideReplay(const Message &message, const MessageList &messages);

// The form of a message id that the service issued (device-made ids and reply
// client keys never have it).
bool isServiceMessageId(const QString &id);

// Whether the "Report answer" action is offered for a message: an agent's
// answer that did not fail, is no context marker, and has a service id.
bool isReportable(const Message &message);

// The reasons a user may give for reporting an answer, in the dialog's order:
// the key the service receives and the label shown.
struct ReportReason {
    QString key;
    Text label;
};
const QList<ReportReason> &reportReasons();

} // namespace halvo
