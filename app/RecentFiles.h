#pragma once

#include <QString>
#include <QStringList>

// File ▸ Open Recent's list: the files last opened or saved, newest first,
// remembered between runs.

constexpr int MAX_RECENT_FILES = 10;

// `files` with `path` put first: once only, at most MAX_RECENT_FILES.
QStringList with_recent_file(QStringList files, const QString& path);

QStringList recent_files();
void remember_recent_file(const QString& path);
void forget_recent_file(const QString& path);
// A file that changed its name keeps its place in the list.
void rename_recent_file(const QString& old_path, const QString& new_path);
void clear_recent_files();
