#pragma once
#include "domain/SentenceException.h"

namespace halvo {

// A failure of the device's storage: a file or folder that could not be read or
// written, or the credential store.
class StoreException : public SentenceException {
public:
    using SentenceException::SentenceException;
};

} // namespace halvo
