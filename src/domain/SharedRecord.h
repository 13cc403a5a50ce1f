#pragma once
#include <QByteArray>

#include <memory>
#include <mutex>
#include <optional>

namespace halvo {

// The shared, never-changing fields of an immutable record, with the record's
// JSON encoding made on first use and kept for every copy of the handle.
template <typename Data> class SharedRecord {
public:
    explicit SharedRecord(Data data) : _d(std::make_shared<const Shared>(std::move(data))) {}

    const Data &data() const { return _d->data; }
    // True when both handles hold the very same record.
    bool isSameRecord(const SharedRecord &other) const { return _d == other._d; }

    // The encoding `encode(data())` gives, made at most once per record. Safe
    // to ask from several threads (the workspace is written on a worker).
    template <typename Encode> const QByteArray &encoded(Encode encode) const
    {
        std::call_once(_d->once, [&] { _d->encoded = encode(_d->data); });
        return _d->encoded;
    }

private:
    struct Shared {
        explicit Shared(Data d) : data(std::move(d)) {}
        const Data data;
        mutable std::once_flag once;
        mutable QByteArray encoded;
    };
    std::shared_ptr<const Shared> _d;
};

// An encoding made once, on first use, from whichever thread asks first.
struct EncodingOnce {
    template <typename Encode> const QByteArray &get(Encode encode) const
    {
        std::call_once(once, [&] { bytes = encode(); });
        return bytes;
    }

private:
    mutable std::once_flag once;
    mutable QByteArray bytes;
};

// Copies a given change into its field; an absent one leaves the field as it is.
template <typename Field, typename Value> void applyChange(Field &field, const std::optional<Value> &change)
{
    if (change)
        field = *change;
}

} // namespace halvo
