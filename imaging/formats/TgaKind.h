#pragma once

// Private to imaging/: the kinds of TGA file Qt's reader leaves alone.
//
// Qt reads uncompressed true-colour TGA of 16, 24 or 32 bits only; grey,
// colour-mapped and run-length files are just as valid. TGA has no magic
// number, so a file counts as TGA here only when its header is consistent
// in every field and either its name ends in one of the format's
// extensions or it carries the version 2 footer.

#include <QIODevice>
#include <QString>
#include <optional>

// A few words on the kind of TGA file at `path` ("grey", "run-length
// colour", "colour-mapped" ...) when it is one that Qt does not read;
// nothing for the kinds Qt reads and for anything not clearly TGA.
std::optional<QString> unread_tga_kind(QIODevice& file, const QString& path);
