// The chat page's replay and report actions under a message: sending the
// user's message (or the question before an answer) again, restarting the
// task or routine behind a reply, and reporting an agent's answer.
#include "features/chat/ChatScreen.h"

#include "application/Errors.h"
#include "application/TurnOperations.h"
#include "application/ConversationOperations.h"
#include "application/TaskOperations.h"
#include "application/WorkspaceController.h"
#include "application/rules/ChatReplay.h"
#include "data/runtime/AgentRuntimeException.h"
#include "design/MessageBar.h"
#include "design/RunAction.h"
#include "features/chat/ChatReportDialog.h"
#include "l10n/Language.h"

#include <QPointer>

namespace halvo {

// Runs two page actions as coroutines that go on after the click that started them. _replay looks
// the message up in the current workspace, lets decideReplay choose between chat message, task and
// routine, and holds _sending while the action runs, so that a second replay returns at once.
// _report waits for the dialog first and sends afterwards. Both keep a QPointer to the page,
// because it may be deleted while they are suspended, and its members must not be touched after
// that.
QCoro::Task<void> ChatScreen::_replay(QString messageId)
{
    QPointer<ChatScreen> self(this);
    const std::optional<Workspace> workspace = _workspace();
    if (!workspace || _sending)
        co_return;
    const Message *found = workspace->message(messageId);
    if (!found)
        co_return;
    const Message message = *found;
    const MessageReplay replay = decideReplay(message, workspace->messages());
    QPointer<WorkspaceController> controller = _app.workspace;
    const QString agentId = message.agentId();
    _sending = true;
    _refresh();

    if (const auto *chat = std::get_if<ChatReplay>(&replay)) {
        const QString text = chat->text;
        // A coroutine lambda keeps its captures in the closure object, not in the coroutine frame,
        // so the closure has to exist until the call has finished. It captures copies and not the
        // page.
        ControllerCall send = [agentId, text](WorkspaceController &workspace) -> QCoro::Task<void> {
            co_await TurnOperations::of(workspace).sendMessage(agentId, text);
        };
        co_await runAction(this, controller, std::move(send));
    } else if (const auto *task = std::get_if<TaskReplay>(&replay)) {
        const QString taskId = task->taskId;
        ControllerCall run = [taskId](WorkspaceController &workspace) -> QCoro::Task<void> {
            co_await TaskOperations::of(workspace).replay(taskId);
        };
        ActionReport report;
        report.success = tx("The task is running again.", "Die Aufgabe läuft erneut.");
        co_await runAction(this, controller, std::move(run), std::move(report));
    } else if (const auto *routine = std::get_if<RoutineReplay>(&replay)) {
        const QString routineId = routine->routineId;
        ControllerCall run = [agentId, routineId](WorkspaceController &workspace) -> QCoro::Task<void> {
            co_await TaskOperations::of(workspace).replayRoutine(agentId, routineId);
        };
        ActionReport report;
        report.success = tx("The routine is running again.", "Die Routine läuft erneut.");
        co_await runAction(this, controller, std::move(run), std::move(report));
    } else {
        // Reached when decideReplay gives none of the three kinds. Nothing is sent, but the lock
        // set above is still released below.
        _notice(tx("This answer did not come from the chat. It is not repeated as a message.",
                   "Diese Antwort kam nicht aus dem Chat. Sie wird nicht als Nachricht wiederholt."));
    }
    if (!self)
        co_return;
    _sending = false;
    _refresh();
}

// The id is taken by value: a reference could dangle once the coroutine is suspended in the
// dialog.
QCoro::Task<void> ChatScreen::_report(QString messageId)
{
    QPointer<ChatScreen> self(this);
    const std::optional<ReportChoice> choice = co_await askReportReason(this);
    if (!choice || !self || !self->isVisible())
        co_return;
    // The answer shows even when the user has left the chat meanwhile.
    QPointer<MessageBarHost> bar = MessageBarHost::of(this);
    // Read only after the dialog has closed, since the workspace may have gone while the user was
    // choosing.
    QPointer<WorkspaceController> controller = _app.workspace;
    if (!controller)
        co_return;
    QString answer;
    try {
        const QString reason = choice->reason;
        const QString note = choice->note;
        answer = co_await ConversationOperations::of(*controller).reportMessage(messageId, reason, note);
    } catch (const AgentRuntimeException &failure) {
        const std::optional<QString> &message = failure.message();
        // A missing and an empty failure text are treated alike: both give the general sentence.
        answer = message && !message->isEmpty()
            ? *message
            : tx("The report could not be sent. Please try again.",
                 "Die Meldung konnte nicht gesendet werden. Bitte versuche es erneut.");
    } catch (const std::runtime_error &) {
        answer = tx("The report could not be sent. Please try again.",
                    "Die Meldung konnte nicht gesendet werden. Bitte versuche es erneut.");
    }
    // Only locals are used after the request, so no check of self is needed. The bar is null when
    // its host has gone.
    if (bar)
        bar->showText(answer);
}

} // namespace halvo
