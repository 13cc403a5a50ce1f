#include "data/store/AtomicFile.h"

#include "data/store/StoreException.h"
#include "l10n/Language.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace halvo {

namespace {

[[noreturn]] void fail(const QString &path, int error)
{
    const QString reason = QString::fromLocal8Bit(std::strerror(error));
    throw StoreException(tx("The file \"%1\" could not be written (%2).", "Die Datei „%1“ konnte nicht geschrieben werden (%2).")
                             .arg(QDir::toNativeSeparators(path), reason));
}

// Closes the descriptor and removes the half-written file when the write is
// abandoned, so only a completed write ever reaches the rename.
class TempFile {
public:
    TempFile(QByteArray path, int fd) : _path(std::move(path)), _fd(fd) {}
    ~TempFile()
    {
        if (_fd >= 0)
            ::close(_fd);
        if (!_done)
            ::unlink(_path.constData());
    }
    int fd() const { return _fd; }
    int close()
    {
        const int result = ::close(_fd);
        _fd = -1;
        return result;
    }
    void keep() { _done = true; }

private:
    QByteArray _path;
    int _fd;
    bool _done = false;
};

int writeWhole(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += written;
        size -= size_t(written);
    }
    return 0;
}

// The pieces are many and small (one per record), and the kernel is much
// slower at taking thousands of small vectors than one large buffer; they are
// gathered into blocks and each block written whole.
int writeAll(int fd, std::span<const QByteArrayView> pieces)
{
    constexpr size_t blockSize = size_t(1) << 20;
    std::vector<char> block;
    block.reserve(blockSize);
    for (const QByteArrayView piece : pieces) {
        const size_t size = size_t(piece.size());
        if (block.size() + size > blockSize && !block.empty()) {
            if (const int error = writeWhole(fd, block.data(), block.size()))
                return error;
            block.clear();
        }
        if (size >= blockSize) {
            if (const int error = writeWhole(fd, piece.data(), size))
                return error;
        } else {
            block.insert(block.end(), piece.data(), piece.data() + size);
        }
    }
    return block.empty() ? 0 : writeWhole(fd, block.data(), block.size());
}

} // namespace

void writeFileAtomically(const QString &path, QByteArrayView bytes)
{
    const QByteArrayView one[] = {bytes};
    writeFileAtomically(path, std::span<const QByteArrayView>(one));
}

void writeFileAtomically(const QString &path, std::span<const QByteArrayView> pieces)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";

    // A stale temporary file from an interrupted write is replaced. Creating it
    // afresh (O_EXCL, no symbolic links followed) keeps us from writing through
    // whatever else might sit under that name.
    if (::unlink(temp.constData()) != 0 && errno != ENOENT)
        fail(path, errno);
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(path, errno);
    TempFile file(temp, fd);

    if (const int error = writeAll(fd, pieces))
        fail(path, error);
    if (::fdatasync(fd) != 0)
        fail(path, errno);
    if (file.close() != 0)
        fail(path, errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        fail(path, errno);
    file.keep();
}

void makeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw StoreException(tx("The folder \"%1\" could not be created.", "Der Ordner „%1“ konnte nicht angelegt werden.")
                                 .arg(QDir::toNativeSeparators(folder)));
}

} // namespace halvo
