#pragma once
#include "data/guest/GuestData.h"

#include <QCoroTask>
#include <QString>

namespace halvo {

// The guest file "guest.json": guest chats parked between a sign-in and their
// import into the new account.
class GuestStore {
public:
    explicit GuestStore(QString filePath) : _filePath(std::move(filePath)) {}

    // The store for "guest.json" in applicationSupportFolder().
    static QCoro::Task<GuestStore> onDevice();

    // The parked chats; none when the file is missing, unreadable or damaged.
    GuestData load() const;
    // Replaces the file atomically, creating its folder when needed. Throws
    // StoreException when a step fails; the previous file then stays.
    void save(const GuestData &data) const;
    // Removes the file. Throws StoreException when it exists and stays.
    void clear() const;

    const QString &filePath() const { return _filePath; }

private:
    QString _filePath;
};

} // namespace halvo
