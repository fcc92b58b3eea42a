// File ▸ Show in Folder with a file manager on the session bus: a private
// bus of this test's own, and a stand-in file manager on it that records
// what it was asked to show. Skipped where dbus-daemon is not installed.

#include "app/Quorvane.h"
#include "support/Fixtures.h"
#include "support/MenuText.h"
#include "support/WindowDriver.h"

#include <QAction>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUrl>

// The file manager's side of the call, answered on a thread of its own:
// the window waits for the answer on the main thread.
class StandInFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QStringList shown() {
        QMutexLocker lock(&mutex_);
        return shown_;
    }

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startup_id) {
        Q_UNUSED(startup_id);
        QMutexLocker lock(&mutex_);
        shown_ << uris;
    }

private:
    QMutex mutex_;
    QStringList shown_;
};

class ShowInFolderTest : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void opened_url(const QUrl& url) { opened_urls_ << url; }

private Q_SLOTS:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) QSKIP("dbus-daemon is not installed");
        QVERIFY(dir_.isValid());
        bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                            QStringLiteral("--address=unix:path=%1").arg(dir_.filePath("bus"))});
        QVERIFY(bus_.waitForStarted());
        QTRY_VERIFY(bus_.canReadLine());
        const QByteArray address = bus_.readLine().trimmed();
        // Before anything asks for the session bus, which Qt keeps once made.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);

        file_manager_.moveToThread(&file_manager_thread_);
        file_manager_thread_.start();
        QDBusConnection connection =
            QDBusConnection::connectToBus(QString::fromUtf8(address), QStringLiteral("stand-in file manager"));
        QVERIFY(connection.isConnected());
        QVERIFY(connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &file_manager_,
                                          QDBusConnection::ExportScriptableSlots));
        QVERIFY(connection.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "opened_url");
    }

    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in file manager"));
        file_manager_thread_.quit();
        file_manager_thread_.wait();
        if (bus_.state() != QProcess::NotRunning) {
            bus_.terminate();
            bus_.waitForFinished();
        }
    }

    void the_file_manager_shows_the_file() {
        const QString file = dir_.filePath("shown.png");
        fixtures::write_vips(file, 20, 10, 3);
        Quorvane window;
        window.show();
        open_in(window, file);
        for (QAction* action : window.findChildren<QAction*>()) {
            if (shown_text(action->text()) == QLatin1String("Show in Folder")) action->trigger();
        }
        QCOMPARE(file_manager_.shown(), QStringList{QUrl::fromLocalFile(file).toString()});
        QVERIFY(opened_urls_.isEmpty());
    }

private:
    QTemporaryDir dir_;
    QProcess bus_;
    QThread file_manager_thread_;
    StandInFileManager file_manager_;
    QList<QUrl> opened_urls_;
};

QTEST_MAIN(ShowInFolderTest)
#include "test_show_in_folder.moc"
