#pragma once
#include <QByteArrayView>
#include <QString>
#include <span>
#include <utility>

namespace halvo {

// Replaces the file at `path` so that a reader sees either the old or the new
// content, never a partial one: the bytes go to path + ".tmp", which is flushed
// to disk and then renamed over the target. The folder must exist. Throws
// StoreException when any step fails; the previous file is then left as it was.
void writeFileAtomically(const QString &path, QByteArrayView bytes);

// The same for content that is already split into pieces (cached records),
// written one after the other without joining them first.
void writeFileAtomically(const QString &path, std::span<const QByteArrayView> pieces);

// The file that a write replaced, kept open. Dropping the last name of a
// large file gives back its space there and then, which costs about as much
// as writing it; while it is held open that waits, so a writer can report
// the new file first and let the old one go afterwards. Closing or
// destroying the handle gives the space back.
class ReplacedFile {
public:
    ReplacedFile() = default;
    explicit ReplacedFile(int fd) : _fd(fd) {}
    ReplacedFile(ReplacedFile &&other) noexcept : _fd(std::exchange(other._fd, -1)) {}
    ReplacedFile &operator=(ReplacedFile &&other) noexcept;
    ReplacedFile(const ReplacedFile &) = delete;
    ReplacedFile &operator=(const ReplacedFile &) = delete;
    ~ReplacedFile() { close(); }

    void close();

private:
    int _fd = -1;
};

// writeFileAtomically that hands back the file it replaced instead of closing
// it (an empty handle when there was none, or it could not be held).
[[nodiscard]] ReplacedFile replaceFileAtomically(const QString &path, std::span<const QByteArrayView> pieces);

// writeFileAtomically for a folder that holds the user's own files: the
// temporary file gets a fresh, short name that no file there has (never the
// target's name plus ".tmp", which may well be one of the user's files).
void writeFileAtomicallyAmongOthers(const QString &path, QByteArrayView bytes);

// Creates the folder along with any missing parents. Throws StoreException
// when it cannot be created.
void makeFolder(const QString &folder);

} // namespace halvo
