#pragma once

#include <QString>
#include <QUrl>

// Asks the desktop's file manager, over the session bus, to show its folder
// with `path` selected (the freedesktop.org FileManager1 ShowItems call).
// False when there is no session bus or no file manager answers it.
bool show_in_file_manager(const QString& path);

// The folder of `path`, for a desktop that only opens folders.
QUrl folder_url(const QString& path);
