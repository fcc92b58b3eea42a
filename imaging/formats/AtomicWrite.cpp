#include "imaging/formats/AtomicWrite.h"

#include "imaging/ImagingError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How many links a chain may have; the system's own limit (40 on Linux).
constexpr int MAX_LINK_DEPTH = 40;

// The system's own words for a failure: "No space left on device",
// "Permission denied", "Read-only file system".
QString describe(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The umask note_process_umask() read, or -1 before it has.
std::atomic<int> noted_umask{-1};

// Without a umask to go by, a new file is its owner's alone.
constexpr mode_t UNKNOWN_UMASK = 077;

// The permissions a new file gets under the process's umask. Saves run on
// a thread of their own, so the umask is never set here, not even to read
// it: a file another thread created meanwhile would get the wrong mode.
mode_t new_file_mode() {
    const int noted = noted_umask.load();
    const mode_t mask = noted >= 0 ? mode_t(noted) : umask_in_process_status().value_or(UNKNOWN_UMASK);
    return 0666 & ~mask;
}

// The longest name a file may have in `folder`, in bytes.
qsizetype longest_name(const QByteArray& folder) {
    const long limit = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
}

// The first `bytes` bytes of the UTF-8 `name` at most, never ending inside
// a character.
QByteArray utf8_prefix(const QByteArray& name, qsizetype bytes) {
    if (name.size() <= bytes) return name;
    qsizetype cut = std::max<qsizetype>(bytes, 0);
    while (cut > 0 && (uchar(name.at(cut)) & 0xC0) == 0x80) --cut;
    return name.left(cut);
}

// The temporary file beside the target. It is removed again unless it was
// renamed over the target, so no failure leaves it behind.
class TemporaryFile {
public:
    explicit TemporaryFile(const QString& target) : path_(temporary_file_template(target)) {
        fd_ = ::mkstemp(path_.data());
        if (fd_ < 0) path_.clear();
    }
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!path_.isEmpty()) ::unlink(path_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Closes the file; close() is where some file systems report a full disk.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    bool rename_over(const QString& target) {
        if (::rename(path_.constData(), QFile::encodeName(target).constData()) != 0) return false;
        path_.clear();
        return true;
    }

private:
    QByteArray path_;
    int fd_ = -1;
};

// Writes every byte or reports why not. A write() that stores fewer bytes
// than asked is retried for the rest, so a full disk ends in ENOSPC rather
// than in a silently short file.
bool write_all(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// After the rename, the folder entry itself reaches the disk. Failing here
// no longer endangers the old file, so it is not reported.
void sync_folder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The file a save replaces: the end of the whole chain of links when `path`
// is one (every link stays a link), else `path` itself. A chain that never
// ends fails as the system would, with ELOOP.
QString save_target(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink()) return info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
    // A dangling chain: follow it link by link to the name it ends in.
    QString current = info.absoluteFilePath();
    for (int depth = 0; depth < MAX_LINK_DEPTH; ++depth) {
        const QFileInfo step(current);
        if (!step.isSymLink()) return current;
        current = step.symLinkTarget();
    }
    errno = ELOOP;
    return QString();
}

}  // namespace

void note_process_umask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    noted_umask = int(mask & 0777);
}

std::optional<mode_t> umask_in_process_status() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray key("Umask:");
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(key)) continue;
        bool ok = false;
        const uint mask = line.mid(key.size()).trimmed().toUInt(&ok, 8);
        if (ok && mask <= 0777) return mode_t(mask);
    }
    return std::nullopt;
}

QByteArray temporary_file_template(const QString& target) {
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray prefix = QByteArrayLiteral(".");
    const QByteArray suffix = QByteArrayLiteral(".XXXXXX");
    const qsizetype room = longest_name(folder) - prefix.size() - suffix.size();
    return folder + '/' + prefix + utf8_prefix(QFile::encodeName(info.fileName()), room) + suffix;
}

void write_file_atomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    auto fail = [&name](int error) {
        throw ImagingError(QStringLiteral("cannot write %1: %2").arg(name, describe(error)));
    };

    const QString target = save_target(path);
    if (target.isEmpty()) fail(errno);
    const QByteArray target_name = QFile::encodeName(target);

    // Replacing the file by a rename needs only the folder's permission, so
    // the file's own is checked here: a file the user may not write is
    // refused, not swapped for a new one behind its permissions.
    struct stat existing {};
    const bool exists = ::stat(target_name.constData(), &existing) == 0;
    if (exists && ::access(target_name.constData(), W_OK) != 0) fail(errno);

    // The temporary file lives in the target's folder so that the rename is
    // atomic; a folder we cannot create files in fails the save rather than
    // the target being overwritten in place.
    const QString folder = QFileInfo(target).absolutePath();
    TemporaryFile temporary(target);
    if (!temporary.is_open()) {
        throw ImagingError(QStringLiteral("cannot create a file in %1: %2")
                               .arg(QDir::toNativeSeparators(folder), describe(errno)));
    }

    // The replaced file keeps its owner and group where the system lets us
    // give them (root may; an ordinary user only a group of their own), and
    // its permissions, set after the owner because a change of owner may
    // clear the set-user-ID and set-group-ID bits.
    if (exists) {
        if (::fchown(temporary.fd(), existing.st_uid, existing.st_gid) != 0) {
            (void)!::fchown(temporary.fd(), uid_t(-1), existing.st_gid);
        }
    }
    const mode_t mode = exists ? mode_t(existing.st_mode & 07777) : new_file_mode();
    if (::fchmod(temporary.fd(), mode) != 0) fail(errno);

    if (!write_all(temporary.fd(), bytes)) fail(errno);
    // Every byte on the disk, then checked once more from what the file
    // system says it holds, before the old file is given up.
    if (::fsync(temporary.fd()) != 0) fail(errno);
    struct stat written {};
    if (::fstat(temporary.fd(), &written) != 0) fail(errno);
    if (written.st_size != off_t(bytes.size())) fail(EIO);
    if (!temporary.close()) fail(errno);

    if (!temporary.rename_over(target)) fail(errno);
    sync_folder(folder);
}
