#pragma once

// Private to imaging/: the size an icon file's entry states for its
// picture, read from the entry's own header without decoding anything.

#include <QByteArray>
#include <QIODevice>
#include <QSize>
#include <optional>

// Enough of an entry's first bytes for stored_picture_size() to find the
// header in any file written the usual way.
inline constexpr qint64 STORED_SIZE_BYTES = 4096;

// The size in the header at the start of `start`: a PNG's IHDR chunk or,
// for JPEG 2000, the image header box inside the JP2 header box. Nothing
// for any other data, or when the header is cut short or states an empty
// size.
std::optional<QSize> stored_picture_size(const QByteArray& start);

// The stored size of entry `index` of the ICO file on `device` when the
// entry holds a PNG picture (the only kind that can be larger than 256 ×
// 256); nothing for a bitmap entry or when the directory or the entry does
// not lie wholly inside the file. The position of `device` is left anywhere.
std::optional<QSize> ico_entry_png_size(QIODevice& device, int index);

// The data of entry `index` of the ICO file on `device`; nothing when the
// directory or the entry does not lie wholly inside the file.
std::optional<QByteArray> ico_entry_data(QIODevice& device, int index);
