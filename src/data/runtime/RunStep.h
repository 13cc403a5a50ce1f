#pragma once
#include <QString>
#include <optional>

namespace halvo {

// One event of a reply stream: as read from the wire, and as a replayed step
// of a run (AgentRuntime::runEvents).
struct RunStep {
    std::optional<QString> id; // the block's "id:" (may be empty); none without such a line
    QString event;
    QString data;

    friend bool operator==(const RunStep &, const RunStep &) = default;
};

} // namespace halvo
