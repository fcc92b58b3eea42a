// The program writes the desktop's trash itself: Qt's own trash puts the
// original path into the info file as it is, and file managers, reading it
// as a URI path, put "x%41.png" back as "xA.png" and cannot read a name
// with a line break at all.

#include "document/TrashFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char INFO_SUFFIX[] = ".trashinfo";
// A folder entry's longest name, less the info file's suffix.
constexpr qsizetype NAME_ROOM = 255 - qsizetype(sizeof(INFO_SUFFIX) - 1);
// Past this many files of one name the trash is taken to be unusable.
constexpr int MAX_TRIES = 10000;

struct Trash {
    QByteArray folder;  // holds files/ and info/
    QByteArray top;     // what the recorded path is relative to, ending in "/"; empty: it is absolute
};

QByteArray parent_of(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool is_folder(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The home trash and the folders it lives in, made for the user alone when
// missing (a new account may not have its data folder yet).
bool make_folders(const QByteArray& path) {
    if (is_folder(path)) return true;
    const QByteArray parent = parent_of(path);
    if (parent == path || !make_folders(parent)) return false;
    return ::mkdir(path.constData(), 0700) == 0 || (errno == EEXIST && is_folder(path));
}

// A folder of the user's trash: made for the user alone when missing, else
// taken only when it is a folder of the user's own and not a link, which on
// a shared disk could lead someone else's way.
bool own_folder(const QByteArray& path) {
    if (::mkdir(path.constData(), 0700) == 0) return true;
    if (errno != EEXIST) return false;
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

bool files_and_info(const QByteArray& trash) {
    return own_folder(trash + "/files") && own_folder(trash + "/info");
}

// The disk the home trash is on, or would be on once made.
std::optional<dev_t> device_of_nearest(QByteArray path) {
    struct stat info {};
    while (::stat(path.constData(), &info) != 0) {
        if ((errno != ENOENT && errno != ENOTDIR) || path == "/") return std::nullopt;
        path = parent_of(path);
    }
    return info.st_dev;
}

// The top folder of the mount that holds `folder` (a canonical path): the
// last one up that is still on the same disk.
QByteArray top_of_mount(QByteArray folder) {
    struct stat here {};
    if (::stat(folder.constData(), &here) != 0) return {};
    while (folder != "/") {
        const QByteArray parent = parent_of(folder);
        struct stat above {};
        if (::stat(parent.constData(), &above) != 0 || above.st_dev != here.st_dev) break;
        folder = parent;
        here = above;
    }
    return folder;
}

std::optional<Trash> home_trash(const QByteArray& folder) {
    if (make_folders(folder) && files_and_info(folder)) return Trash{folder, {}};
    return std::nullopt;
}

// The trash of another disk, at the top of its mount: the user's folder in
// a shared ".Trash" that the administrator made (sticky, so that no user
// can take another's away), else a ".Trash-{uid}" of the user's own.
std::optional<Trash> mount_trash(const QByteArray& top) {
    if (top.isEmpty()) return std::nullopt;
    const QByteArray base = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::getuid());
    const QByteArray shared = base + "/.Trash";
    struct stat info {};
    if (::lstat(shared.constData(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX)) {
        const QByteArray folder = shared + '/' + uid;
        if (own_folder(folder) && files_and_info(folder)) return Trash{folder, base + '/'};
    }
    const QByteArray own = base + "/.Trash-" + uid;
    if (own_folder(own) && files_and_info(own)) return Trash{own, base + '/'};
    return std::nullopt;
}

// The name of the `n`-th try for `name` in a trash: "photo.png", then
// "photo.2.png", "photo.3.png"; cut short (at a character) where the info
// file's name would not fit in a folder entry.
QByteArray entry_name(const QByteArray& name, int n) {
    const qsizetype dot = name.lastIndexOf('.');
    const bool split = dot > 0 && name.size() - dot <= NAME_ROOM / 2;
    QByteArray stem = split ? name.left(dot) : name;
    const QByteArray tail = (n == 1 ? QByteArray() : '.' + QByteArray::number(n)) + (split ? name.mid(dot) : QByteArray());
    const qsizetype room = NAME_ROOM - tail.size();
    if (stem.size() > room) {
        qsizetype cut = room;
        while (cut > 1 && (uchar(stem.at(cut)) & 0xC0) == 0x80) --cut;
        stem.truncate(cut);
    }
    return stem + tail;
}

// What a file manager reads to put the file back: the path's bytes as a
// URI path, so that any name, "%" and line breaks too, comes back as it was.
QByteArray info_text(const QByteArray& original) {
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    return "[Trash Info]\nPath=" + original.toPercentEncoding("/") + "\nDeletionDate=" + now.toLatin1() + '\n';
}

bool write_all(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += written;
    }
    return true;
}

// Creates the info file, which reserves its name in the trash against any
// other program trashing at the same time.
bool write_info(const QByteArray& path, const QByteArray& text) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = write_all(fd, text);
    if (::close(fd) == 0 && written) return true;
    ::unlink(path.constData());
    errno = EIO;
    return false;
}

// rename(2) that never replaces what is there: an entry left in files/
// without its info file keeps its name. A file system that cannot refuse
// to replace gets a look first, enough where the info file holds the name.
bool move_without_replacing(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    struct stat info {};
    if (::lstat(to.constData(), &info) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::rename(from.constData(), to.constData()) == 0;
}

std::optional<Trash> trash_for(const QByteArray& source, dev_t device) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return std::nullopt;
    const QByteArray home = QFile::encodeName(QFileInfo(data).absoluteFilePath()) + "/Trash";
    // With the home trash's disk unknown no file counts as being on another
    // disk: the top of its mount might be the system's root folder.
    const std::optional<dev_t> home_device = device_of_nearest(home);
    if (!home_device) return std::nullopt;
    if (*home_device == device) return home_trash(home);
    return mount_trash(top_of_mount(parent_of(source)));
}

}  // namespace

std::optional<TrashedFile> trash_file(const QString& path) {
    const QFileInfo file(path);
    const QString folder = file.absoluteDir().canonicalPath();
    if (folder.isEmpty() || file.fileName().isEmpty()) return std::nullopt;
    const QByteArray name = QFile::encodeName(file.fileName());
    const QByteArray source = QFile::encodeName(folder).chopped(folder == QLatin1String("/") ? 1 : 0) + '/' + name;
    struct stat info {};
    if (::lstat(source.constData(), &info) != 0) return std::nullopt;
    const std::optional<Trash> trash = trash_for(source, info.st_dev);
    if (!trash) return std::nullopt;

    const QByteArray text = info_text(trash->top.isEmpty() ? source : source.mid(trash->top.size()));
    for (int n = 1; n <= MAX_TRIES; ++n) {
        const QByteArray entry = entry_name(name, n);
        const QByteArray info_path = trash->folder + "/info/" + entry + INFO_SUFFIX;
        if (!write_info(info_path, text)) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        const QByteArray entry_path = trash->folder + "/files/" + entry;
        if (move_without_replacing(source, entry_path)) {
            return TrashedFile{QFile::decodeName(entry_path), QFile::decodeName(info_path)};
        }
        const int error = errno;
        ::unlink(info_path.constData());
        if (error != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}
