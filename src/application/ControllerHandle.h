#pragma once
#include <functional>
#include <utility>

namespace halvo {

// What a screen holds in the controller for as long as it lives (an open
// chat, a running voice call): the hold ends when the handle is destroyed or
// reset, once, and never undoes a newer hold of the same kind.
class [[nodiscard]] ControllerHandle {
public:
    ControllerHandle() = default;
    explicit ControllerHandle(std::function<void()> release)
        : _release(std::move(release))
    {
    }
    ControllerHandle(ControllerHandle &&other) noexcept
        : _release(std::exchange(other._release, {}))
    {
    }
    ControllerHandle &operator=(ControllerHandle &&other) noexcept
    {
        if (this != &other) {
            reset();
            _release = std::exchange(other._release, {});
        }
        return *this;
    }
    ControllerHandle(const ControllerHandle &) = delete;
    ControllerHandle &operator=(const ControllerHandle &) = delete;
    ~ControllerHandle() { reset(); }

    // Ends the hold now.
    void reset()
    {
        if (auto release = std::exchange(_release, {}))
            release();
    }
    bool holds() const { return bool(_release); }

private:
    std::function<void()> _release;
};

// The chat page's hold: replies of its agent do not count as unread.
using OpenChatHandle = ControllerHandle;
// The voice call's hold: its agent's turns are voice turns.
using VoiceCallHandle = ControllerHandle;

} // namespace halvo
