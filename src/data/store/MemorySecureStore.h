#pragma once
#include "data/store/SecureStore.h"

#include <QHash>

namespace halvo {

// Secrets kept in memory only. Tests use it; so does the app when the system
// offers no credential store at all: the secrets then last for this run and
// are never written to a file.
class MemorySecureStore : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Direct access, without waiting.
    std::optional<QString> value(const QString &key) const;
    void set(const QString &key, const QString &value) { _entries.insert(key, value); }
    QStringList keys() const { return _entries.keys(); }

private:
    QHash<QString, QString> _entries;
};

} // namespace halvo
