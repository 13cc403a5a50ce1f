#include "data/runtime/AgentRuntimeException.h"

namespace halvo {

AgentRuntimeException::AgentRuntimeException(Fields fields) : _fields(std::move(fields))
{
    // Only the sentence meant for the user goes into what(): never the
    // request's address, token or body.
    _what = _fields.message ? _fields.message->toUtf8() : QByteArrayLiteral("The agent service request failed.");
}

bool AgentRuntimeException::isEmpty() const
{
    return !_fields.message && !_fields.status && !_fields.runId && !_fields.lastEventId
        && !_fields.retryAfterSeconds;
}

const char *AgentRuntimeException::what() const noexcept
{
    return _what.constData();
}

} // namespace halvo
