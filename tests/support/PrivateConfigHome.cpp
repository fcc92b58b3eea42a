// Built into every test program: before main() runs, and so before anything
// can open the program's settings, the configuration and data folders point
// at a fresh temporary folder, removed at exit. No test reads or writes the
// user's own settings, nor Qt's file dialog state (its history and column
// layout) of an earlier run.

#include <QByteArray>
#include <QDir>
#include <QtGlobal>
#include <cstdlib>
#include <string>

namespace {

std::string& private_home() {
    static std::string path;
    return path;
}

void remove_private_home() {
    if (!private_home().empty()) QDir(QString::fromStdString(private_home())).removeRecursively();
}

void use_private_home() {
    std::string pattern = QDir::tempPath().toStdString() + "/quorvane-test-home-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    private_home() = pattern;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(pattern + "/config"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(pattern + "/data"));
    std::atexit(remove_private_home);
}

}  // namespace

Q_CONSTRUCTOR_FUNCTION(use_private_home)
