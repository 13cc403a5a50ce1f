#pragma once
#include "domain/SentenceException.h"

namespace halvo {

// Stored or received workspace data that cannot be read: not JSON, an unknown
// version, or a required value that is missing or has the wrong type.
class WorkspaceFormatException : public SentenceException {
public:
    using SentenceException::SentenceException;
};

} // namespace halvo
