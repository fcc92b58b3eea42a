#pragma once

#include <QList>
#include <QString>

// The sides of the square images ICNS files are made for.
inline const QList<int> ICNS_SIZES{16, 32, 48, 128, 256, 512, 1024};

// Whether a `width` × `height` image is one of those squares; any other
// size is converted to ICNS only after the user confirms it.
bool is_standard_icns_size(int width, int height);

// The question asked before writing an ICNS file of another size;
// `library` names the component that writes the file.
QString icns_size_warning_text(int width, int height, const QString& library);

// The advice shown when writing an ICNS file fails with `error`.
QString icns_save_error_text(const QString& error, const QString& library);
