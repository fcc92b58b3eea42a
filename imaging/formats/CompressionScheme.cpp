#include "imaging/formats/CompressionScheme.h"

#include "imaging/formats/BmpHeader.h"
#include "imaging/formats/FileBytes.h"

#include <QtEndian>
#include <algorithm>

namespace {

QString unknown(quint32 code) { return QStringLiteral("unknown (%1)").arg(code); }

QString tiff_scheme_name(quint32 code) {
    switch (code) {
    case 1: return QStringLiteral("none");
    case 2: return QStringLiteral("ccittrle");
    case 3: return QStringLiteral("ccittfax3");
    case 4: return QStringLiteral("ccittfax4");
    case 5: return QStringLiteral("lzw");
    case 6:  // the old-style JPEG of TIFF 6.0
    case 7: return QStringLiteral("jpeg");
    case 8:
    case 32946: return QStringLiteral("deflate");
    case 32773: return QStringLiteral("packbits");
    case 32909: return QStringLiteral("pixarlog");
    case 34676: return QStringLiteral("sgilog");
    case 34677: return QStringLiteral("sgilog24");
    case 34712: return QStringLiteral("jp2k");
    case 34925: return QStringLiteral("lzma");
    case 50000: return QStringLiteral("zstd");
    case 50001: return QStringLiteral("webp");
    default: return unknown(code);
    }
}

// Reads integers of either byte order from a TIFF header or directory.
struct TiffReader {
    bool little_endian = true;

    quint64 get(const QByteArray& bytes, qint64 offset, int size) const {
        const char* data = bytes.constData() + offset;
        switch (size) {
        case 2: return little_endian ? qFromLittleEndian<quint16>(data) : qFromBigEndian<quint16>(data);
        case 4: return little_endian ? qFromLittleEndian<quint32>(data) : qFromBigEndian<quint32>(data);
        default: return little_endian ? qFromLittleEndian<quint64>(data) : qFromBigEndian<quint64>(data);
        }
    }
};

constexpr quint16 TIFF_COMPRESSION_TAG = 259;
constexpr quint16 TIFF_SHORT = 3;
constexpr quint16 TIFF_LONG = 4;

}  // namespace

std::optional<QString> tiff_compression(QIODevice& file) {
    const auto header = read_exactly(file, 0, 16);
    if (!header) return std::nullopt;
    TiffReader reader;
    if (header->startsWith("II")) reader.little_endian = true;
    else if (header->startsWith("MM")) reader.little_endian = false;
    else return std::nullopt;
    // Classic TIFF has 32-bit offsets and 12-byte entries, BigTIFF 64-bit
    // offsets and 20-byte entries.
    const quint64 version = reader.get(*header, 2, 2);
    if (version != 42 && version != 43) return std::nullopt;
    const bool big = version == 43;
    const int offset_size = big ? 8 : 4;
    const int count_size = big ? 8 : 2;
    const int entry_size = big ? 20 : 12;
    const quint64 directory = reader.get(*header, big ? 8 : 4, offset_size);
    if (directory > quint64(file.size())) return std::nullopt;

    const auto count_bytes = read_exactly(file, qint64(directory), count_size);
    if (!count_bytes) return std::nullopt;
    const quint64 count = reader.get(*count_bytes, 0, count_size);
    // A directory cut short by the end of the file is read as far as it goes.
    const qint64 first_entry = qint64(directory) + count_size;
    const qint64 whole_entries = std::min<quint64>(count, quint64(file.size() - first_entry) / entry_size);
    const auto entries = read_exactly(file, first_entry, whole_entries * entry_size);
    if (!entries) return std::nullopt;
    for (qint64 entry = 0; entry < entries->size(); entry += entry_size) {
        if (reader.get(*entries, entry, 2) != TIFF_COMPRESSION_TAG) continue;
        const quint64 type = reader.get(*entries, entry + 2, 2);
        // The value sits in the entry, after the tag, the type and a count as
        // wide as an offset.
        const qint64 value = entry + 4 + offset_size;
        if (type == TIFF_SHORT) return tiff_scheme_name(quint32(reader.get(*entries, value, 2)));
        if (type == TIFF_LONG) return tiff_scheme_name(quint32(reader.get(*entries, value, 4)));
        return std::nullopt;
    }
    // Without the tag the image is uncompressed, if the whole directory said so.
    if (quint64(whole_entries) < count) return std::nullopt;
    return QStringLiteral("none");
}

std::optional<QString> bmp_compression(QIODevice& file) {
    const std::optional<BmpHeader> header = read_bmp_header(file);
    if (!header) return std::nullopt;
    switch (header->compression) {
    case 0: return QStringLiteral("none");
    case 1: return QStringLiteral("rle8");
    case 2: return QStringLiteral("rle4");
    case 3:
    case 6: return QStringLiteral("bitfields");  // 6: with an alpha mask
    case 4: return QStringLiteral("jpeg");
    case 5: return QStringLiteral("png");
    default: return unknown(header->compression);
    }
}

namespace {

constexpr qint64 RIFF_CHUNK_HEADER = 8;
constexpr qint64 ANMF_FRAME_HEADER = 16;  // position, size, duration, flags

// A valid file holds its frames side by side, each with its bitstream one
// level down; frames inside frames are followed no deeper than this. The
// walk is a loop whatever the file says, so neither the nesting nor the
// number of chunks can exhaust the stack, and it gives up after so many
// chunks that no real file reaches before its first bitstream.
constexpr int MAX_FRAME_DEPTH = 8;
constexpr int MAX_CHUNKS = 100'000;

}  // namespace

std::optional<QString> webp_compression(QIODevice& file) {
    const auto header = read_exactly(file, 0, 12);
    if (!header || !header->startsWith("RIFF") || header->mid(8, 4) != "WEBP") return std::nullopt;
    qint64 end = std::min<qint64>(file.size(), 8 + qint64(qFromLittleEndian<quint32>(header->constData() + 4)));
    qint64 position = 12;
    int depth = 0;
    // The first bitstream chunk tells: "VP8 " is lossy, "VP8L" lossless; an
    // animation frame holds its own, and the first frame's decides.
    for (int chunks = 0; chunks < MAX_CHUNKS && position + RIFF_CHUNK_HEADER <= end; ++chunks) {
        const auto chunk = read_exactly(file, position, RIFF_CHUNK_HEADER);
        if (!chunk) return std::nullopt;
        const QByteArray fourcc = chunk->left(4);
        const qint64 size = qFromLittleEndian<quint32>(chunk->constData() + 4);
        const qint64 payload = position + RIFF_CHUNK_HEADER;
        if (size > end - payload) return std::nullopt;
        if (fourcc == "VP8 ") return QStringLiteral("lossy");
        if (fourcc == "VP8L") return QStringLiteral("lossless");
        if (fourcc == "ANMF" && size >= ANMF_FRAME_HEADER) {
            if (++depth > MAX_FRAME_DEPTH) return std::nullopt;
            position = payload + ANMF_FRAME_HEADER;
            end = payload + size;
            continue;
        }
        position = payload + size + (size & 1);  // chunks are padded to even sizes
    }
    return std::nullopt;
}
