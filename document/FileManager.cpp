#include "document/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>

namespace {

// Long enough for a file manager started by the call to answer, short
// enough that a hung one does not freeze the window for long.
constexpr int FILE_MANAGER_TIMEOUT_MS = 5000;

}  // namespace

bool show_in_file_manager(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString()} << QString();
    const QDBusMessage reply = bus.call(call, QDBus::Block, FILE_MANAGER_TIMEOUT_MS);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QUrl folder_url(const QString& path) { return QUrl::fromLocalFile(QFileInfo(path).absolutePath()); }
