#include "data/store/AtomicFile.h"

#include "data/store/StoreException.h"
#include "l10n/Language.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>
#include <fcntl.h>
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
    const QByteArray &path() const { return _path; }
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

// One writev per IOV_MAX pieces, resumed where the kernel stopped. The
// pieces are the records' own bytes, so nothing is copied on our side.
int writeAll(int fd, std::span<const QByteArrayView> pieces)
{
    std::vector<iovec> vectors;
    vectors.reserve(std::min<size_t>(pieces.size(), IOV_MAX));
    size_t next = 0;
    while (next < pieces.size() || !vectors.empty()) {
        while (next < pieces.size() && vectors.size() < size_t(IOV_MAX)) {
            const QByteArrayView piece = pieces[next++];
            if (!piece.isEmpty())
                vectors.push_back({const_cast<char *>(piece.data()), size_t(piece.size())});
        }
        if (vectors.empty())
            break;
        ssize_t written = ::writev(fd, vectors.data(), int(vectors.size()));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // Drop what went out; a piece written in part keeps its rest.
        size_t done = 0;
        while (done < vectors.size() && size_t(written) >= vectors[done].iov_len)
            written -= ssize_t(vectors[done++].iov_len);
        if (done < vectors.size()) {
            vectors[done].iov_base = static_cast<char *>(vectors[done].iov_base) + written;
            vectors[done].iov_len -= size_t(written);
        }
        vectors.erase(vectors.begin(), vectors.begin() + qsizetype(done));
    }
    return 0;
}

} // namespace

void writeFileAtomically(const QString &path, QByteArrayView bytes)
{
    const QByteArrayView one[] = {bytes};
    writeFileAtomically(path, std::span<const QByteArrayView>(one));
}

ReplacedFile &ReplacedFile::operator=(ReplacedFile &&other) noexcept
{
    if (this != &other) {
        close();
        _fd = std::exchange(other._fd, -1);
    }
    return *this;
}

void ReplacedFile::close()
{
    if (_fd >= 0)
        ::close(_fd);
    _fd = -1;
}

void writeFileAtomically(const QString &path, std::span<const QByteArrayView> pieces)
{
    replaceFileAtomically(path, pieces).close();
}

namespace {

// Opens the temporary file of a write: afresh (O_EXCL, no symbolic links
// followed), so nothing else that might sit under its name is written through.
int openTemporary(const QString &path, const QByteArray &temp)
{
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        fail(path, errno);
    return fd;
}

// Writes the pieces into the open temporary file and renames it over the target.
ReplacedFile finishReplacement(const QString &path, const QByteArray &target, TempFile &file,
                               std::span<const QByteArrayView> pieces)
{
    const QByteArray &temp = file.path();
    if (const int error = writeAll(file.fd(), pieces))
        fail(path, error);
    if (::fdatasync(file.fd()) != 0)
        fail(path, errno);
    if (file.close() != 0)
        fail(path, errno);

    // Hold on to the file about to be replaced (whatever it is; only its name
    // is ever used), so the rename leaves giving back its space to the caller.
    ReplacedFile replaced;
#ifdef O_PATH
    replaced = ReplacedFile(::open(target.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
#endif
    if (::rename(temp.constData(), target.constData()) != 0)
        fail(path, errno);
    file.keep();
    return replaced;
}

} // namespace

ReplacedFile replaceFileAtomically(const QString &path, std::span<const QByteArrayView> pieces)
{
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";

    // A stale temporary file from an interrupted write of ours is replaced.
    if (::unlink(temp.constData()) != 0 && errno != ENOENT)
        fail(path, errno);
    TempFile file(temp, openTemporary(path, temp));
    return finishReplacement(path, target, file, pieces);
}

void writeFileAtomicallyAmongOthers(const QString &path, QByteArrayView bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray() : target.left(slash + 1);
    // A short name of our own that no file in the folder has: whatever the
    // user keeps there is never replaced or removed, and however long the
    // target's name, the temporary one fits.
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0;; ++attempt) {
        QByteArray temp = folder + ".halvo-";
        for (int i = 0; i < 10; ++i)
            temp += letters[QRandomGenerator::global()->bounded(int(sizeof letters) - 1)];
        temp += ".part";
        const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            fail(path, errno);
        }
        TempFile file(temp, fd);
        const QByteArrayView one[] = {bytes};
        finishReplacement(path, target, file, std::span<const QByteArrayView>(one)).close();
        return;
    }
}

void makeFolder(const QString &folder)
{
    if (!QDir().mkpath(folder))
        throw StoreException(tx("The folder \"%1\" could not be created.", "Der Ordner „%1“ konnte nicht angelegt werden.")
                                 .arg(QDir::toNativeSeparators(folder)));
}

} // namespace halvo
