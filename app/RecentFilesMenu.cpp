// File ▸ Open Recent: the list as it is when the menu opens, so every
// window of a run, and the next run, shows the same one.

#include "app/Quorvane.h"
#include "app/RecentFiles.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QStatusBar>

void Quorvane::_create_recent_menu(QMenu* file) {
    QMenu* menu = file->addMenu(QStringLiteral("Open &Recent"));
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { _fill_recent_menu(menu); });
    _fill_recent_menu(menu);
}

void Quorvane::_fill_recent_menu(QMenu* menu) {
    menu->clear();
    const QStringList files = recent_files();
    for (const QString& path : files) {
        QString text = QFileInfo(path).fileName();
        // An "&" of the name's own would underline the next letter instead.
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction* action = menu->addAction(text);
        action->setData(path);
        action->setToolTip(path);
        action->setStatusTip(path);
        connect(action, &QAction::triggered, this, [this, path] { open_recent_file(path); });
    }
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("&Clear Menu"));
    clear->setEnabled(!files.isEmpty());
    connect(clear, &QAction::triggered, this, [] { clear_recent_files(); });
}

void Quorvane::open_recent_file(const QString& path) {
    const auto passage = _pass(CommandGate::Kind::replace, [this, path] { open_recent_file(path); });
    if (!passage) return;
    if (!QFileInfo(path).isFile()) {
        forget_recent_file(path);
        status_bar->showMessage(QStringLiteral("%1 no longer exists").arg(QFileInfo(path).fileName()), 3000);
        return;
    }
    _open_chosen_file(path);
}
