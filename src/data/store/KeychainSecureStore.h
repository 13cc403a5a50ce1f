#pragma once
#include "data/store/SecureStore.h"

#include <memory>

namespace halvo {

// The system's credential store (Keychain on macOS, Secret Service on Linux),
// all entries under one service name.
class KeychainSecureStore final : public SecureStore {
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("halvo"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString _service;
};

// The system's credential store when one can be reached; otherwise (a Linux
// desktop without Secret Service) a store in memory, so secrets are kept for
// this run but never land in a file.
QCoro::Task<std::shared_ptr<SecureStore>> openSystemSecureStore(QString service = QStringLiteral("halvo"));

} // namespace halvo
