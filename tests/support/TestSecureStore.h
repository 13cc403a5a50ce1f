#pragma once
#include "data/store/MemorySecureStore.h"

namespace halvo::test {

// An in-memory credential store that tests can make fail and that counts the
// changes made to it.
class TestSecureStore final : public MemorySecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    bool failReads = false;
    bool failWrites = false; // also fails removals
    int reads = 0;
    int writes = 0;
    int removals = 0;
    int changes() const { return writes + removals; }
    void resetCounts() { reads = writes = removals = 0; }
};

} // namespace halvo::test
