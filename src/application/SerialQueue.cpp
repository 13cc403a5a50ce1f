#include "application/SerialQueue.h"

#include "l10n/Language.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace halvo {

SerialQueue::~SerialQueue()
{
    // An action still running holds the state; when it ends, the waiters get
    // their turn and fail as closed.
    _state->closed = true;
}

QString SerialQueue::closedMessage()
{
    return tx("Workspace closed.", "Arbeitsbereich geschlossen.");
}

void SerialQueue::State::next()
{
    if (waiting.empty()) {
        busy = false;
        return;
    }
    // The queue stays busy: the turn passes straight to the next waiter. It is
    // resumed from the event loop so that a long run of actions that finish
    // without suspending never nests on the stack.
    auto handle = waiting.front();
    waiting.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle, keep = shared_from_this()] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace halvo
