#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <sys/mount.h>
#include <sys/statvfs.h>

// A small tmpfs mounted over a test folder, for real full-disk and
// read-only failures. Mounting needs root (or CAP_SYS_ADMIN); without it
// `mounted()` is false and the test skips.
class TmpfsMount {
public:
    TmpfsMount(const QString& folder, const QByteArray& options)
        : folder_(folder), native_(QFile::encodeName(folder)) {
        mounted_ = ::mount("tmpfs", native_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~TmpfsMount() {
        if (mounted_) ::umount2(native_.constData(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return mounted_; }
    bool make_read_only() {
        return ::mount("tmpfs", native_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    qint64 free_bytes() const {
        struct statvfs info {};
        if (::statvfs(native_.constData(), &info) != 0) return -1;
        return qint64(info.f_bavail) * qint64(info.f_frsize);
    }

    // Fills the disk with a file named `name` until only `left` bytes are free.
    bool fill_leaving(qint64 left, const QString& name = QStringLiteral("filler")) {
        const qint64 fill = free_bytes() - left;
        if (fill < 0) return false;
        QFile filler(folder_ + QLatin1Char('/') + name);
        if (!filler.open(QIODevice::WriteOnly)) return false;
        const bool written = filler.write(QByteArray(qsizetype(fill), 'x')) == fill && filler.flush();
        filler.close();
        return written && free_bytes() == left;
    }

private:
    QString folder_;
    QByteArray native_;
    bool mounted_ = false;
};
