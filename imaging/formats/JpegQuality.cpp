#include "imaging/formats/JpegQuality.h"

#include "imaging/formats/FileBytes.h"

#include <QtEndian>
#include <array>
#include <cstdlib>
#include <limits>

namespace {

using Table = std::array<int, 64>;

// The luminance table of the JPEG standard (Annex K), in row order.
constexpr Table STANDARD_LUMINANCE = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};

// Row-order index of the k-th coefficient in a DQT segment, which lists
// them in zigzag order.
constexpr std::array<int, 64> ZIGZAG_TO_ROW = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr quint8 SOI = 0xD8, EOI = 0xD9, SOS = 0xDA, DQT = 0xDB, TEM = 0x01;

// The table libjpeg builds for `quality`; an 8-bit table is capped at 255
// as libjpeg does for baseline files.
Table scaled_standard_table(int quality, bool eight_bit) {
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    Table table{};
    for (int i = 0; i < 64; ++i) {
        long value = (long(STANDARD_LUMINANCE[size_t(i)]) * scale + 50) / 100;
        if (value < 1) value = 1;
        if (value > 32767) value = 32767;
        if (eight_bit && value > 255) value = 255;
        table[size_t(i)] = int(value);
    }
    return table;
}

int nearest_quality(const Table& table, bool eight_bit) {
    int best_quality = 0;
    long best_distance = std::numeric_limits<long>::max();
    for (int quality = 100; quality >= 1; --quality) {
        const Table candidate = scaled_standard_table(quality, eight_bit);
        long distance = 0;
        for (size_t i = 0; i < 64; ++i) distance += std::labs(long(candidate[i]) - long(table[i]));
        if (distance < best_distance) {
            best_distance = distance;
            best_quality = quality;
        }
    }
    return best_quality;
}

constexpr int NO_LUMINANCE_TABLE = 0;
constexpr int MALFORMED = -1;

// The quality of table 0 among the tables of one DQT segment's payload,
// NO_LUMINANCE_TABLE when the segment defines other tables only, MALFORMED
// when its tables do not fit it.
int quality_from_dqt(const QByteArray& payload) {
    qint64 position = 0;
    while (position < payload.size()) {
        const quint8 info = quint8(payload[position]);
        const int precision = info >> 4;  // 0: 8-bit entries, 1: 16-bit
        const int id = info & 0x0F;
        if (precision > 1) return MALFORMED;
        const qint64 entries_size = precision ? 128 : 64;
        if (position + 1 + entries_size > payload.size()) return MALFORMED;
        if (id == 0) {
            const auto* entries = reinterpret_cast<const uchar*>(payload.constData() + position + 1);
            Table table{};
            for (size_t k = 0; k < 64; ++k) {
                const int value = precision ? qFromBigEndian<quint16>(entries + 2 * k) : entries[k];
                if (value == 0) return MALFORMED;  // a divisor of zero is no table
                table[size_t(ZIGZAG_TO_ROW[k])] = value;
            }
            return nearest_quality(table, precision == 0);
        }
        position += 1 + entries_size;
    }
    return NO_LUMINANCE_TABLE;
}

}  // namespace

std::optional<int> estimate_jpeg_quality(QIODevice& file) {
    const auto start = read_exactly(file, 0, 2);
    if (!start || quint8((*start)[0]) != 0xFF || quint8((*start)[1]) != SOI) return std::nullopt;
    qint64 position = 2;
    while (true) {
        const auto head = read_exactly(file, position, 2);
        if (!head || quint8((*head)[0]) != 0xFF) return std::nullopt;
        const quint8 marker = quint8((*head)[1]);
        if (marker == 0xFF) {  // fill byte before a marker
            position += 1;
            continue;
        }
        position += 2;
        if (marker == EOI || marker == SOS) return std::nullopt;
        if (marker == TEM || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length field
        const auto length_bytes = read_exactly(file, position, 2);
        if (!length_bytes) return std::nullopt;
        const qint64 length = qFromBigEndian<quint16>(length_bytes->constData());
        if (length < 2) return std::nullopt;
        if (marker == DQT) {
            const auto payload = read_exactly(file, position + 2, length - 2);
            if (!payload) return std::nullopt;
            const int quality = quality_from_dqt(*payload);
            if (quality == MALFORMED) return std::nullopt;
            if (quality != NO_LUMINANCE_TABLE) return quality;
        }
        position += length;
    }
}
