#pragma once
#include <QCoroTask>
#include <QString>
#include <optional>

namespace halvo {

// The system's secure credential store, by entry name. Every operation throws
// StoreException when the store could not be used. A failed read is never the
// same as "no entry": callers must treat it as "unknown".
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The entry's value, or none when there is no such entry.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing an entry that does not exist succeeds.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace halvo
