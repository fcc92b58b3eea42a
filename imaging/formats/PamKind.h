#pragma once

// Private to imaging/: Netpbm's PAM ("P7") files, which Qt's Netpbm reader
// does not read (it takes "P1" to "P6").

#include <QIODevice>
#include <QString>
#include <optional>

// A few words on the kind of PAM file on `file` ("8-bit grey with alpha",
// "16-bit colour" ...) when it starts with the "P7" line and a complete,
// consistent header; nothing otherwise.
std::optional<QString> pam_kind(QIODevice& file);
