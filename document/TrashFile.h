#pragma once

#include <QString>
#include <optional>

// Where a trashed file went: its entry in a trash's files/ folder and the
// info file that tells a file manager where to put it back.
struct TrashedFile {
    QString file;
    QString info;
};

// Moves the file (or symbolic link) at `path` into the freedesktop.org
// trash of its disk: the home trash in the data folder for the home trash's
// disk, else the trash at the top of the file's own mount. Nothing when no
// trash there can take it; the file then stays where it was, and nothing
// already in a trash is ever written over.
std::optional<TrashedFile> trash_file(const QString& path);
