/*
 * Keeps the parked guest chats in one file, leaving the JSON form to GuestData. Loading swallows
 * every file error, while saving and clearing report theirs.
 */
#include "data/guest/GuestStore.h"

#include "data/store/AppFolders.h"
#include "data/store/AtomicFile.h"
#include "data/store/StoreException.h"
#include "l10n/Language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace halvo {

QCoro::Task<GuestStore> GuestStore::onDevice()
{
    co_return GuestStore(applicationSupportFolder() + QStringLiteral("/guest.json"));
}

GuestData GuestStore::load() const
{
    QFile file(_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A read that breaks off may have returned some bytes; they are discarded rather than parsed
    // as if complete.
    if (file.error() != QFileDevice::NoError)
        return {};
    return GuestData::fromJson(bytes);
}

void GuestStore::save(const GuestData &data) const
{
    // The folder must exist before the file can be written into it.
    makeFolder(QFileInfo(_filePath).absolutePath());
    writeFileAtomically(_filePath, data.toJson());
}

void GuestStore::clear() const
{
    // A missing file already is the wanted state, so clearing twice is harmless.
    if (!QFileInfo::exists(_filePath))
        return;
    if (!QFile::remove(_filePath))
        throw StoreException(tx("The file \"%1\" could not be removed.", "Die Datei „%1“ konnte nicht entfernt werden.")
                                 .arg(QDir::toNativeSeparators(_filePath)));
}

} // namespace halvo
