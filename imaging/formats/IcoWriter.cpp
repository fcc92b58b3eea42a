/*
 * Builds a Windows icon file. ico_entry_sizes picks the sizes, each becomes a PNG, and encode_ico
 * writes the header, one directory entry per PNG and then the PNGs in the same order.
 */
#include "imaging/formats/IcoWriter.h"

#include "imaging/formats/ByteAppend.h"
#include "imaging/formats/IconEntries.h"

#include <QtEndian>
#include <algorithm>

namespace {

const QList<int> STANDARD_SIZES{16, 24, 32, 48, 64, 128, 256};
constexpr int LARGEST_ENTRY = 256;
constexpr int HEADER_BYTES = 6;
constexpr int DIRECTORY_ENTRY_BYTES = 16;

}  // namespace

QList<int> ico_entry_sizes(int width, int height) {
    const int side = std::max(width, height);
    QList<int> sizes;
    for (const int size : STANDARD_SIZES) {
        if (size <= side) sizes.append(size);
    }
    // Side 100 gives 100, 64, 48, 32, 24, 16; side 300 adds nothing, so its largest entry is 256.
    if (side <= LARGEST_ENTRY && !sizes.contains(side)) sizes.append(side);
    std::sort(sizes.begin(), sizes.end(), std::greater<int>());
    return sizes;
}

QByteArray encode_ico(const RasterImage& image) {
    const QList<int> sizes = ico_entry_sizes(image.width(), image.height());
    QList<QByteArray> pngs;
    for (const vips::VImage& square : icon_squares(image, sizes)) pngs.append(icon_png(square));

    QByteArray file;
    append_le16(file, 0);  // reserved
    append_le16(file, 1);  // type: icon
    append_le16(file, quint16(sizes.size()));
    // The first PNG starts after the header and every directory entry: 6 + 16 × count.
    quint32 offset = HEADER_BYTES + DIRECTORY_ENTRY_BYTES * quint32(sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        // One byte each for width and height, where 0 stands for 256.
        const char side_byte = char(sizes[i] == LARGEST_ENTRY ? 0 : sizes[i]);
        file.append(side_byte);
        file.append(side_byte);
        file.append('\0');     // colours in the palette: none
        file.append('\0');     // reserved
        append_le16(file, 1);   // colour planes
        append_le16(file, 32);  // bits per pixel
        append_le32(file, quint32(pngs[i].size()));
        append_le32(file, offset);
        // Each PNG starts right where the one before it ends.
        offset += quint32(pngs[i].size());
    }
    for (const QByteArray& png : pngs) file.append(png);
    return file;
}
