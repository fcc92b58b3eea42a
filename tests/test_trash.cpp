// The desktop's trash as Move to Trash writes it: the file in files/ beside
// an info file from which a file manager puts it back, whatever its name;
// nothing the trash holds already is written over; a file on another disk
// goes to the trash at the top of its mount, and where no trash takes the
// file it stays where it was.

#include "document/TrashFile.h"
#include "support/Fixtures.h"
#include "support/TmpfsMount.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What is wrong with the info file `info` of a file recorded as `original`
// (its path's bytes, absolute or from the top of its mount) and trashed
// between `from` and `to`; empty when nothing is.
QString fault_of_info(const QString& info, const QByteArray& original, const QDateTime& from, const QDateTime& to) {
    const QByteArray text = fixtures::read_bytes(info);
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() != 4 || !lines.last().isEmpty()) return QStringLiteral("not three lines: ") + text;
    if (lines.at(0) != "[Trash Info]") return QStringLiteral("heading: ") + lines.at(0);
    if (!lines.at(1).startsWith("Path=")) return QStringLiteral("no Path=: ") + lines.at(1);
    const QByteArray path = lines.at(1).mid(5);
    static const QRegularExpression uri_path(QStringLiteral("^(?:[A-Za-z0-9._~/-]|%[0-9A-Fa-f]{2})*$"));
    if (!uri_path.match(QString::fromLatin1(path)).hasMatch()) return QStringLiteral("not a URI path: ") + path;
    if (QByteArray::fromPercentEncoding(path) != original) {
        return QStringLiteral("Path= reads back as %1").arg(QFile::decodeName(QByteArray::fromPercentEncoding(path)));
    }
    if (!lines.at(2).startsWith("DeletionDate=")) return QStringLiteral("no DeletionDate=: ") + lines.at(2);
    const QDateTime date =
        QDateTime::fromString(QString::fromLatin1(lines.at(2).mid(13)), QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
    if (!date.isValid() || date < from || date > to) return QStringLiteral("date: ") + lines.at(2);
    return {};
}

// Now, to the second a deletion date holds.
QDateTime whole_second_now() { return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch()); }

int mode_of(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return int(info.st_mode & 07777);
}

QStringList entries_of(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QString with_uid(QString text) { return text.replace(QStringLiteral("{uid}"), QString::number(::getuid())); }

}  // namespace

class TrashTest : public QObject {
    Q_OBJECT

    QTemporaryDir home_;
    QTemporaryDir pictures_;
    QByteArray saved_data_home_;
    QByteArray saved_config_home_;

    QString data_home() const { return home_.filePath(QStringLiteral("data")); }
    QString home_trash() const { return data_home() + QStringLiteral("/Trash"); }

    // A file of its own contents at `path`, its folders made.
    static QByteArray write_picture(const QString& path) {
        const QByteArray contents = "the picture at " + QFile::encodeName(path);
        QDir().mkpath(QFileInfo(path).absolutePath());
        fixtures::write_bytes(path, contents);
        return contents;
    }

private Q_SLOTS:
    void initTestCase() {
        saved_data_home_ = qgetenv("XDG_DATA_HOME");
        saved_config_home_ = qgetenv("XDG_CONFIG_HOME");
    }

    // Each test gets a home of its own whose data folder does not exist yet.
    void init() {
        QVERIFY(home_.isValid() && pictures_.isValid());
        QVERIFY(QDir(home_.path()).removeRecursively() && QDir().mkpath(home_.path()));
        QVERIFY(QDir(pictures_.path()).removeRecursively() && QDir().mkpath(pictures_.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data_home()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home_.filePath(QStringLiteral("config"))));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), data_home());
    }

    void cleanupTestCase() {
        qputenv("XDG_DATA_HOME", saved_data_home_);
        qputenv("XDG_CONFIG_HOME", saved_config_home_);
    }

    // The info file is named after the file, and its Path= gives back the
    // file's full path byte for byte, folders and all.
    void names_come_back_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QStringLiteral("photo.png");
        QTest::newRow("spaces") << QStringLiteral("a b  c.png");
        QTest::newRow("percent") << QStringLiteral("100% b%.png");
        QTest::newRow("looks escaped") << QStringLiteral("x%41.png");
        QTest::newRow("non-ASCII") << QStringLiteral("café 日本.png");
        QTest::newRow("line break") << QStringLiteral("two\nlines.png");
        QTest::newRow("URI delimiters") << QStringLiteral("a#b?c&d=e+f;g[h]@i:j.png");
        QTest::newRow("no extension") << QStringLiteral("README");
    }

    void names_come_back() {
        QFETCH(QString, name);
        const QString path = pictures_.filePath(QStringLiteral("my %pictures ü/") + name);
        const QByteArray contents = write_picture(path);
        const QByteArray original = QFile::encodeName(QFileInfo(path).canonicalFilePath());
        QVERIFY(!original.isEmpty());

        const QDateTime from = whole_second_now();
        const std::optional<TrashedFile> trashed = trash_file(path);
        const QDateTime to = QDateTime::currentDateTime();
        QVERIFY(trashed);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(trashed->file, home_trash() + QStringLiteral("/files/") + name);
        QCOMPARE(trashed->info, home_trash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        QCOMPARE(entries_of(home_trash() + QStringLiteral("/files")), QStringList{name});
        QCOMPARE(entries_of(home_trash() + QStringLiteral("/info")), QStringList{name + QStringLiteral(".trashinfo")});
        QCOMPARE(fixtures::read_bytes(trashed->file), contents);
        const QString fault = fault_of_info(trashed->info, original, from, to);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // A new account's home trash, data folder and all, is the user's alone.
    void home_trash_is_made_private() {
        const QString path = pictures_.filePath(QStringLiteral("photo.png"));
        write_picture(path);
        QVERIFY(!QFileInfo::exists(data_home()));
        QVERIFY(trash_file(path));
        for (const QString& folder : {data_home(), home_trash(), home_trash() + QStringLiteral("/files"),
                                      home_trash() + QStringLiteral("/info")}) {
            QCOMPARE(mode_of(folder), 0700);
        }
    }

    // Files of one name from different folders all stay, each with an info
    // file leading back to its own folder.
    void same_name_twice_keeps_both() {
        const QStringList names = {QStringLiteral("photo.png"), QStringLiteral("photo.2.png"),
                                   QStringLiteral("photo.3.png")};
        QList<TrashedFile> trashed;
        QList<QByteArray> contents;
        QList<QByteArray> originals;
        for (const QString& folder : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
            const QString path = pictures_.filePath(folder + QStringLiteral("/photo.png"));
            contents << write_picture(path);
            originals << QFile::encodeName(QFileInfo(path).canonicalFilePath());
            const std::optional<TrashedFile> one = trash_file(path);
            QVERIFY(one);
            QVERIFY(!QFileInfo::exists(path));
            trashed << *one;
        }
        for (qsizetype i = 0; i < trashed.size(); ++i) {
            QCOMPARE(trashed.at(i).file, home_trash() + QStringLiteral("/files/") + names.at(i));
            QCOMPARE(trashed.at(i).info, home_trash() + QStringLiteral("/info/") + names.at(i) + ".trashinfo");
            QCOMPARE(fixtures::read_bytes(trashed.at(i).file), contents.at(i));
            const QString fault = fault_of_info(trashed.at(i).info, originals.at(i), whole_second_now().addDays(-1),
                                                QDateTime::currentDateTime());
            QVERIFY2(fault.isEmpty(), qPrintable(fault));
        }
        QCOMPARE(entries_of(home_trash() + QStringLiteral("/files")).size(), names.size());
    }

    // A name taken in the trash, by an info file or by an entry in files/
    // alone, is passed over, and what holds it is left as it was.
    void taken_names_are_left_alone_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");  // in the home trash before
        QTest::addColumn<QString>("entry");      // the name the file gets there
        const QString long_name = QString(120, QChar(0xe9)) + QStringLiteral(".png");
        QTest::newRow("trashed before") << "photo.png" << QStringList{"files/photo.png", "info/photo.png.trashinfo"}
                                        << "photo.2.png";
        QTest::newRow("left in files") << "photo.png" << QStringList{"files/photo.png"} << "photo.2.png";
        QTest::newRow("info alone") << "photo.png" << QStringList{"info/photo.png.trashinfo"} << "photo.2.png";
        QTest::newRow("two taken") << "photo.png"
                                   << QStringList{"info/photo.png.trashinfo", "files/photo.2.png"} << "photo.3.png";
        QTest::newRow("no extension") << "README" << QStringList{"info/README.trashinfo"} << "README.2";
        QTest::newRow("hidden") << ".hidden" << QStringList{"info/.hidden.trashinfo"} << ".hidden.2";
        QTest::newRow("two dots") << "a.tar.gz" << QStringList{"info/a.tar.gz.trashinfo"} << "a.tar.2.gz";
        // 244 bytes: one more for the number and the info file's name would
        // not fit in a folder entry; the name loses a whole character.
        QTest::newRow("long name") << long_name << QStringList{"info/" + long_name + ".trashinfo"}
                                   << QString(119, QChar(0xe9)) + QStringLiteral(".2.png");
    }

    void taken_names_are_left_alone() {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, entry);
        QVERIFY(QDir().mkpath(home_trash() + QStringLiteral("/files")));
        QVERIFY(QDir().mkpath(home_trash() + QStringLiteral("/info")));
        for (const QString& held : taken) fixtures::write_bytes(home_trash() + '/' + held, "held: " + held.toUtf8());
        const QString path = pictures_.filePath(name);
        const QByteArray contents = write_picture(path);

        const std::optional<TrashedFile> trashed = trash_file(path);
        QVERIFY(trashed);
        QCOMPARE(trashed->file, home_trash() + QStringLiteral("/files/") + entry);
        QCOMPARE(trashed->info, home_trash() + QStringLiteral("/info/") + entry + QStringLiteral(".trashinfo"));
        QVERIFY(QFile::encodeName(QFileInfo(trashed->info).fileName()).size() <= 255);
        QCOMPARE(fixtures::read_bytes(trashed->file), contents);
        for (const QString& held : taken) QCOMPARE(fixtures::read_bytes(home_trash() + '/' + held), "held: " + held.toUtf8());
    }

    // Where no trash can take the file, it stays, and no info file is left
    // behind to list a file the trash does not hold.
    void failures_leave_the_file_data() {
        QTest::addColumn<QString>("cause");
        QTest::newRow("data folder is a file") << "data folder is a file";
        QTest::newRow("files/ on another disk") << "files/ on another disk";
        QTest::newRow("no such file") << "no such file";
    }

    void failures_leave_the_file() {
        QFETCH(QString, cause);
        const QString path = pictures_.filePath(QStringLiteral("photo.png"));
        std::optional<TmpfsMount> disk;
        if (cause == QLatin1String("data folder is a file")) {
            fixtures::write_bytes(data_home(), "x");
        } else if (cause == QLatin1String("files/ on another disk")) {
            QVERIFY(QDir().mkpath(home_trash() + QStringLiteral("/files")));
            QVERIFY(QDir().mkpath(home_trash() + QStringLiteral("/info")));
            disk.emplace(home_trash() + QStringLiteral("/files"), QByteArrayLiteral("size=64k"));
            if (!disk->mounted()) QSKIP("cannot mount a tmpfs here (needs root or CAP_SYS_ADMIN)");
        }
        const bool exists = cause != QLatin1String("no such file");
        const QByteArray contents = exists ? write_picture(path) : QByteArray();

        QVERIFY(!trash_file(path));
        QCOMPARE(QFileInfo::exists(path), exists);
        if (exists) QCOMPARE(fixtures::read_bytes(path), contents);
        QCOMPARE(entries_of(home_trash() + QStringLiteral("/info")), QStringList());
        QCOMPARE(entries_of(home_trash() + QStringLiteral("/files")), QStringList());
    }

    // A file on a disk of its own goes to the trash at the top of that disk,
    // recorded from there: the user's folder in a shared ".Trash" that is
    // sticky, a real folder and no link, else a ".Trash-{uid}" of the user's.
    void another_disk_data() {
        QTest::addColumn<QString>("shared");  // what ".Trash" at the top is
        QTest::addColumn<QString>("file");    // from the top
        QTest::addColumn<QString>("trash");   // from the top
        QTest::newRow("own trash") << "none" << "pictures/a b%.png" << ".Trash-{uid}";
        QTest::newRow("at the top") << "none" << "x%41.png" << ".Trash-{uid}";
        QTest::newRow("shared trash") << "sticky" << "pictures/café\n.png" << ".Trash/{uid}";
        QTest::newRow("shared, not sticky") << "plain" << "pictures/photo.png" << ".Trash-{uid}";
        QTest::newRow("shared, a link") << "link" << "pictures/photo.png" << ".Trash-{uid}";
        QTest::newRow("shared, a file") << "file" << "pictures/photo.png" << ".Trash-{uid}";
    }

    void another_disk() {
        QFETCH(QString, shared);
        QFETCH(QString, file);
        QFETCH(QString, trash);
        const QString top = pictures_.filePath(QStringLiteral("disk"));
        QVERIFY(QDir().mkpath(top));
        TmpfsMount disk(top, QByteArrayLiteral("size=1m"));
        if (!disk.mounted()) QSKIP("cannot mount a tmpfs here (needs root or CAP_SYS_ADMIN)");
        const QDir root(top);
        const QByteArray shared_path = QFile::encodeName(root.filePath(QStringLiteral(".Trash")));
        if (shared == QLatin1String("sticky") || shared == QLatin1String("plain")) {
            QCOMPARE(::mkdir(shared_path.constData(), shared == QLatin1String("sticky") ? 01777 : 0777), 0);
            QCOMPARE(::chmod(shared_path.constData(), shared == QLatin1String("sticky") ? 01777 : 0777), 0);
        } else if (shared == QLatin1String("link")) {
            QCOMPARE(::mkdir(QFile::encodeName(root.filePath(QStringLiteral("elsewhere"))).constData(), 01777), 0);
            QCOMPARE(::chmod(QFile::encodeName(root.filePath(QStringLiteral("elsewhere"))).constData(), 01777), 0);
            QVERIFY(QFile::link(QStringLiteral("elsewhere"), root.filePath(QStringLiteral(".Trash"))));
        } else if (shared == QLatin1String("file")) {
            fixtures::write_bytes(root.filePath(QStringLiteral(".Trash")), "x");
        }
        const QString path = root.filePath(file);
        const QByteArray contents = write_picture(path);
        const QString name = QFileInfo(path).fileName();
        const QString folder = root.filePath(with_uid(trash));

        const QDateTime from = whole_second_now();
        const std::optional<TrashedFile> trashed = trash_file(path);
        const QDateTime to = QDateTime::currentDateTime();
        QVERIFY(trashed);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(trashed->file, folder + QStringLiteral("/files/") + name);
        QCOMPARE(trashed->info, folder + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
        QCOMPARE(fixtures::read_bytes(trashed->file), contents);
        const QString fault = fault_of_info(trashed->info, QFile::encodeName(file), from, to);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(mode_of(folder), 0700);
        QVERIFY(!QFileInfo::exists(home_trash()));
        if (shared == QLatin1String("link")) QCOMPARE(entries_of(root.filePath(QStringLiteral("elsewhere"))), QStringList());
    }
};

QTEST_GUILESS_MAIN(TrashTest)
#include "test_trash.moc"
