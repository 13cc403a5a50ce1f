#pragma once
#include "data/runtime/AgentRuntimeException.h"
#include "data/guest/GuestData.h"

#include <optional>

namespace halvo {

// A failure of the guest interface. Its message is the service's own text,
// shown as it comes, or our unreachable sentence.
class GuestApiException : public AgentRuntimeException {
public:
    explicit GuestApiException(Fields fields, std::optional<GuestUsage> tokenUsage = std::nullopt)
        : AgentRuntimeException(std::move(fields)), _tokenUsage(std::move(tokenUsage))
    {
    }

    // No answer arrived, or one that could not be read.
    static GuestApiException unreachable() { return GuestApiException(Fields{.message = unreachableText()}); }
    // "Halvo can't be reached right now. …" in the current language.
    static QString unreachableText();

    // The guest's usage as the service reported it with the failure.
    const std::optional<GuestUsage> &tokenUsage() const { return _tokenUsage; }

private:
    std::optional<GuestUsage> _tokenUsage;
};

} // namespace halvo
