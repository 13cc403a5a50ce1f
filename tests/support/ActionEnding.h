#pragma once
#include "data/runtime/AgentRuntimeException.h"

#include <QMetaType>
#include <QString>

#include <stdexcept>

namespace halvo::test {

// How a scripted user action ends, for tests of what the user is told.
enum class ActionEnd {
    completes,
    serviceMessage,        // a service failure with a sentence for the user
    serviceWithoutMessage, // a service failure with only its status
    argumentError,         // our own checks: their texts are not for the user
    stateError,
    otherException,
    notAnException,
};

// Returns for `completes`, else throws what an action ending as `end` throws;
// a service failure with a message carries `serviceMessage`.
inline void endAction(ActionEnd end, const QString &serviceMessage = QStringLiteral("Your agent limit has been reached."))
{
    switch (end) {
    case ActionEnd::completes:
        return;
    case ActionEnd::serviceMessage:
        throw AgentRuntimeException(serviceMessage);
    case ActionEnd::serviceWithoutMessage:
        throw AgentRuntimeException(AgentRuntimeException::Fields{.status = 500});
    case ActionEnd::argumentError:
        throw std::invalid_argument("The name must have 1 to 30 characters.");
    case ActionEnd::stateError:
        throw std::logic_error("Please stop the running answer first.");
    case ActionEnd::otherException:
        throw std::runtime_error("internal detail");
    case ActionEnd::notAnException:
        throw 42;
    }
}

} // namespace halvo::test

Q_DECLARE_METATYPE(halvo::test::ActionEnd)
