#pragma once
#include "data/runtime/AgentRuntime.h"

#include <chrono>

namespace halvo::test {

// How long a test waits for a state that takes real work to reach (a long
// text laid out whole, a file read through): long enough that a loaded
// machine never fails it, while the wait still ends as soon as the state holds.
inline constexpr int slowWorkWaitMs = 60'000;

// Every phase of the service client limited to `limit`, and connecting to
// `connect`; tests then shorten the one phase they look at.
inline AgentRuntimeTimeouts uniformTimeouts(std::chrono::milliseconds limit, std::chrono::milliseconds connect)
{
    AgentRuntimeTimeouts t;
    t.connect = connect;
    t.getJson = limit;
    t.jsonRequest = limit;
    t.bytesHead = limit;
    t.bytesGap = limit;
    t.uploadHead = limit;
    t.uploadBody = limit;
    t.streamHead = limit;
    t.streamGap = limit;
    t.replay = limit;
    return t;
}

inline AgentRuntimeTimeouts uniformTimeouts(std::chrono::milliseconds limit) { return uniformTimeouts(limit, limit); }

} // namespace halvo::test
