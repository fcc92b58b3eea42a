#include "imaging/formats/StoredPictureSize.h"

#include "imaging/formats/FileBytes.h"
#include "imaging/formats/IsoBoxes.h"
#include "imaging/formats/PngChunks.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

const QByteArray JP2_SIGNATURE("\x00\x00\x00\x0c" "jP  \r\n\x87\n", 12);

std::optional<QSize> positive_size(quint32 width, quint32 height) {
    // QSize holds int; anything wider is beyond every limit anyway, and is
    // stated as the largest int so that it still ranks as huge.
    constexpr quint32 largest = quint32(std::numeric_limits<int>::max());
    if (width == 0 || height == 0) return std::nullopt;
    return QSize(int(std::min(width, largest)), int(std::min(height, largest)));
}

std::optional<QSize> png_size(const QByteArray& bytes) {
    // The signature, then IHDR first: length 13, type, width, height.
    if (bytes.size() < 24 || !is_png(bytes) || bytes.mid(12, 4) != "IHDR") return std::nullopt;
    return positive_size(qFromBigEndian<quint32>(bytes.constData() + 16), qFromBigEndian<quint32>(bytes.constData() + 20));
}

// Header boxes come first in any JP2 file; this many boxes without them
// means the file is not laid out the usual way.
constexpr int MAX_BOXES = 64;

std::optional<QSize> jp2_size(const QByteArray& bytes) {
    if (!bytes.startsWith(JP2_SIGNATURE)) return std::nullopt;
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    const std::optional<IsoBox> header = find_box(file, 0, bytes.size(), "jp2h", MAX_BOXES);
    if (!header) return std::nullopt;
    // The image header box: height, then width.
    const std::optional<IsoBox> image = find_box(file, header->contents, header->end, "ihdr", MAX_BOXES);
    if (!image || image->end - image->contents < 8) return std::nullopt;
    const char* at = bytes.constData() + image->contents;
    return positive_size(qFromBigEndian<quint32>(at + 4), qFromBigEndian<quint32>(at));
}

constexpr qint64 ICO_HEADER = 6;
constexpr qint64 ICO_ENTRY = 16;

}  // namespace

std::optional<QSize> stored_picture_size(const QByteArray& start) {
    if (std::optional<QSize> size = png_size(start)) return size;
    return jp2_size(start);
}

namespace {

struct IcoEntry {
    qint64 offset = 0;
    qint64 length = 0;
};

std::optional<IcoEntry> ico_entry(QIODevice& device, int index) {
    const std::optional<QByteArray> header = read_exactly(device, 0, ICO_HEADER);
    if (!header || index < 0 || index >= qFromLittleEndian<quint16>(header->constData() + 4)) return std::nullopt;
    std::optional<QByteArray> entry = read_exactly(device, ICO_HEADER + ICO_ENTRY * index, ICO_ENTRY);
    if (!entry) return std::nullopt;
    // data(), not constData(): GCC's bounds check under the sanitizers takes
    // the latter for the one-byte empty array and warns at offset 8.
    const char* fields = entry->data();
    const qint64 length = qFromLittleEndian<quint32>(fields + 8);
    const qint64 offset = qFromLittleEndian<quint32>(fields + 12);
    if (offset > device.size() || length > device.size() - offset) return std::nullopt;
    return IcoEntry{offset, length};
}

}  // namespace

std::optional<QSize> ico_entry_png_size(QIODevice& device, int index) {
    const std::optional<IcoEntry> entry = ico_entry(device, index);
    if (!entry) return std::nullopt;
    const std::optional<QByteArray> start = read_exactly(device, entry->offset, std::min<qint64>(entry->length, 24));
    if (!start) return std::nullopt;
    return png_size(*start);
}

std::optional<QByteArray> ico_entry_data(QIODevice& device, int index) {
    const std::optional<IcoEntry> entry = ico_entry(device, index);
    if (!entry) return std::nullopt;
    return read_exactly(device, entry->offset, entry->length);
}
