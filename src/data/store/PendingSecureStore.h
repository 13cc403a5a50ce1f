#pragma once
#include "data/store/SecureStore.h"

#include <QFuture>
#include <memory>

namespace halvo {

// A credential store that is still being opened. It can be handed out at once:
// every operation waits until the store is there and then goes to it, and
// fails as the opening failed. Opening the system's store can take a round
// trip to another process; meanwhile whatever needs no secret goes on.
class PendingSecureStore final : public SecureStore {
public:
    explicit PendingSecureStore(QCoro::Task<std::shared_ptr<SecureStore>> opening);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QCoro::Task<std::shared_ptr<SecureStore>> _opened();

    QFuture<std::shared_ptr<SecureStore>> _store;
};

} // namespace halvo
