#pragma once
#include <memory>

namespace halvo {

// The rule of a view that loads again while an earlier load may still be on
// its way: only the newest load may show what it brought. Each load takes a
// ticket when it starts and asks it when it ends; a ticket is stale once a
// newer load started or once the owner of the loads (a member of the view)
// is gone, so a late answer changes nothing.
class NewestLoad {
public:
    class Ticket {
    public:
        Ticket() = default;
        // True while no newer load started and the owner still exists.
        bool current() const
        {
            const std::shared_ptr<const int> newest = _newest.lock();
            return newest && *newest == _serial;
        }

    private:
        friend class NewestLoad;
        Ticket(std::weak_ptr<const int> newest, int serial) : _newest(std::move(newest)), _serial(serial) {}
        std::weak_ptr<const int> _newest;
        int _serial = 0;
    };

    NewestLoad() = default;
    NewestLoad(const NewestLoad &) = delete;
    NewestLoad &operator=(const NewestLoad &) = delete;

    // A new load: every ticket handed out before is stale from now on.
    Ticket start() { return Ticket(_newest, ++*_newest); }

private:
    std::shared_ptr<int> _newest = std::make_shared<int>(0);
};

} // namespace halvo
