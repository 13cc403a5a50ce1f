#pragma once
#include "data/store/MemorySecureStore.h"

#include <QPromise>

#include <memory>
#include <vector>

namespace halvo::test {

// An in-memory credential store that tests can make fail and that counts the
// changes made to it.
class TestSecureStore final : public MemorySecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // Held reads wait until releaseReads().
    bool holdReads = false;
    int heldReads() const { return int(_held.size()); }
    void releaseReads();

    bool failReads = false;
    bool failWrites = false; // also fails removals
    int reads = 0;
    int writes = 0;
    int removals = 0;
    int changes() const { return writes + removals; }
    void resetCounts() { reads = writes = removals = 0; }

private:
    std::vector<std::shared_ptr<QPromise<void>>> _held;
};

} // namespace halvo::test
