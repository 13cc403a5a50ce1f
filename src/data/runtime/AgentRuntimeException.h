#pragma once
#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace halvo {

// The one failure of the agent service client. Every field may be absent; a
// failure without any field is the "empty failure": the service was not
// reached or answered in a way the client does not accept.
//
// `message` is set only when it is a sentence that may be shown to the user
// unchanged (a known service text, or a sentence of our own); otherwise the
// caller shows its own text.
class AgentRuntimeException : public std::exception {
public:
    struct Fields {
        // (Initialised so that designated initialisers may leave fields out.)
        std::optional<QString> message = std::nullopt;
        std::optional<int> status = std::nullopt;            // HTTP status; none when no answer arrived
        std::optional<QString> runId = std::nullopt;         // the run the failed request started
        std::optional<QString> lastEventId = std::nullopt;   // last reply-stream event received
        std::optional<int> retryAfterSeconds = std::nullopt; // 1 to 60
    };

    AgentRuntimeException() : AgentRuntimeException(Fields{}) {}
    explicit AgentRuntimeException(Fields fields);
    // A failure that carries only a sentence for the user.
    explicit AgentRuntimeException(const QString &message) : AgentRuntimeException(Fields{.message = message}) {}

    // A failure of a reply stream that may still be followed: only the run id
    // and the last event id known at that moment.
    static AgentRuntimeException streamBroken(std::optional<QString> runId, std::optional<QString> lastEventId)
    {
        return AgentRuntimeException(Fields{.runId = std::move(runId), .lastEventId = std::move(lastEventId)});
    }

    const std::optional<QString> &message() const { return _fields.message; }
    const std::optional<int> &status() const { return _fields.status; }
    const std::optional<QString> &runId() const { return _fields.runId; }
    const std::optional<QString> &lastEventId() const { return _fields.lastEventId; }
    const std::optional<int> &retryAfterSeconds() const { return _fields.retryAfterSeconds; }
    const Fields &fields() const { return _fields; }

    // No field at all.
    bool isEmpty() const;

    // The message when there is one, else a generic sentence. Never holds
    // anything the request carried.
    const char *what() const noexcept override;

private:
    Fields _fields;
    QByteArray _what;
};

} // namespace halvo
