#pragma once
#include <QByteArrayView>
#include <QString>
#include <span>

namespace halvo {

// Replaces the file at `path` so that a reader sees either the old or the new
// content, never a partial one: the bytes go to path + ".tmp", which is flushed
// to disk and then renamed over the target. The folder must exist. Throws
// StoreException when any step fails; the previous file is then left as it was.
void writeFileAtomically(const QString &path, QByteArrayView bytes);

// The same for content that is already split into pieces (cached records),
// written one after the other without joining them first.
void writeFileAtomically(const QString &path, std::span<const QByteArrayView> pieces);

// Creates the folder along with any missing parents. Throws StoreException
// when it cannot be created.
void makeFolder(const QString &folder);

} // namespace halvo
