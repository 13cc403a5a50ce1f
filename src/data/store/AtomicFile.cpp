#include "data/store/AtomicFile.h"

#include "data/store/StoreException.h"
#include "l10n/Language.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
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

int writeAll(int fd, std::span<const QByteArrayView> pieces)
{
#ifdef IOV_MAX
    constexpr size_t maxVectors = IOV_MAX;
#else
    constexpr size_t maxVectors = 1024;
#endif
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const QByteArrayView piece : pieces)
        if (!piece.isEmpty())
            vectors.push_back({const_cast<char *>(piece.data()), size_t(piece.size())});

    size_t next = 0;
    while (next < vectors.size()) {
        const size_t count = std::min(maxVectors, vectors.size() - next);
        const ssize_t written = ::writev(fd, vectors.data() + next, int(count));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Skip what went out; a short write leaves a partly written vector.
        size_t left = size_t(written);
        while (left > 0 && next < vectors.size()) {
            iovec &v = vectors[next];
            if (left >= v.iov_len) {
                left -= v.iov_len;
                ++next;
            } else {
                v.iov_base = static_cast<char *>(v.iov_base) + left;
                v.iov_len -= left;
                left = 0;
            }
        }
    }
    return 0;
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
    if (::fsync(fd) != 0)
        fail(path, errno);
    if (file.close() != 0)
        fail(path, errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        fail(path, errno);
    file.keep();
}

} // namespace halvo
