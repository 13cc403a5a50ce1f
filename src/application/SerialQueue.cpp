#include "application/SerialQueue.h"

#include "l10n/Language.h"

#include <QMetaObject>

namespace halvo {

SerialQueue::~SerialQueue()
{
    // Waiters still queued never run; their frames belong to callers that are
    // going away with the queue's owner.
    _waiting.clear();
}

QString SerialQueue::closedMessage()
{
    return tx("Workspace closed.", "Arbeitsbereich geschlossen.");
}

void SerialQueue::next()
{
    if (_waiting.empty()) {
        _busy = false;
        return;
    }
    // The queue stays busy: the turn passes straight to the next waiter. It is
    // resumed from the event loop so that a long run of actions that finish
    // without suspending never nests on the stack.
    auto handle = _waiting.front();
    _waiting.pop_front();
    QMetaObject::invokeMethod(&_context, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace halvo
