/*
 * Builds an Apple icon file in memory. encode_icns takes the entry sizes from icns_entry_sizes,
 * has icon_squares make one RGBA square per size, and writes each square as a PNG entry whose type
 * is looked up in PNG_TYPES. The 48 size becomes the "ih32" and "h8mk" pair, whose colour planes
 * go through icns_pack_channel. The body is then prefixed with the "icns" header, whose length
 * covers the whole file.
 */
#include "imaging/formats/IcnsWriter.h"

#include "imaging/formats/ByteAppend.h"
#include "imaging/formats/IconEntries.h"
#include "imaging/vips/VipsCall.h"

#include <QtEndian>
#include <algorithm>
#include <vector>

namespace {

struct PngType {
    int size;
    const char* type;
};

// Largest first, see icns_entry_sizes().
const PngType PNG_TYPES[] = {{1024, "ic10"}, {512, "ic09"}, {256, "ic08"}, {128, "ic07"},
                             {64, "icp6"},   {32, "icp5"},  {16, "icp4"}};
// Never a PNG size, so in a size list it can only stand for the legacy pair.
constexpr int LEGACY_SIZE = 48;
constexpr int SMALLEST_SIZE = 16;
constexpr int ENTRY_HEADER_BYTES = 8;

// With this limit a literal control byte is at most 127, below 0x80.
constexpr int MAX_LITERAL = 128;
// A run of 3 gives control byte 128 (0x80), the smallest repeat code.
constexpr int MIN_RUN = 3;
// 130 + 125 = 255, the largest control byte.
constexpr int MAX_RUN = 130;

// The SMALLEST_SIZE floor means even a 1 × 1 image gets the 16 entry.
int square_side(int width, int height) { return std::max({width, height, SMALLEST_SIZE}); }

void append_entry(QByteArray& file, const char* type, const QByteArray& data) {
    file.append(type, 4);
    // The entry length counts its own 8-byte header.
    append_be32(file, quint32(ENTRY_HEADER_BYTES + data.size()));
    file.append(data);
}

// The 48 × 48 picture as its three packed colour channels (R, G, B in turn)
// and its 8-bit mask.
std::pair<QByteArray, QByteArray> legacy_entries(const vips::VImage& square) {
    // The buffer from write_to_memory is copied into a vector so it can be freed with g_free at
    // once.
    const std::vector<unsigned char> rgba = vips_call([&] {
        size_t size = 0;
        void* data = square.write_to_memory(&size);
        std::vector<unsigned char> copy(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
        g_free(data);
        return copy;
    });
    const int pixels = LEGACY_SIZE * LEGACY_SIZE;
    QByteArray colour;
    QByteArray mask(pixels, Qt::Uninitialized);
    for (int channel = 0; channel < 3; ++channel) {
        QByteArray plane(pixels, Qt::Uninitialized);
        // The square is 8-bit RGBA, interleaved at 4 bytes per pixel; 48 × 48 gives 2304 samples
        // per channel.
        for (int i = 0; i < pixels; ++i) plane[i] = char(rgba[size_t(i) * 4 + channel]);
        colour.append(icns_pack_channel(plane));
    }
    for (int i = 0; i < pixels; ++i) mask[i] = char(rgba[size_t(i) * 4 + 3]);
    return {colour, mask};
}

}  // namespace

QList<int> icns_entry_sizes(int width, int height) {
    const int side = square_side(width, height);
    QList<int> sizes;
    for (const PngType& entry : PNG_TYPES) {
        // Inserted just before 32, so the list stays largest first: side 100 gives 64, 48, 32, 16.
        if (entry.size == 32 && side >= LEGACY_SIZE) sizes.append(LEGACY_SIZE);
        if (entry.size <= side) sizes.append(entry.size);
    }
    return sizes;
}

QByteArray icns_pack_channel(const QByteArray& channel) {
    QByteArray packed;
    const int length = int(channel.size());
    int literal_start = 0;
    auto flush_literals = [&](int end) {
        while (literal_start < end) {
            const int count = std::min(MAX_LITERAL, end - literal_start);
            packed.append(char(count - 1));
            packed.append(channel.constData() + literal_start, count);
            literal_start += count;
        }
    };
    int i = 0;
    while (i < length) {
        int run = 1;
        while (i + run < length && run < MAX_RUN && channel[i + run] == channel[i]) ++run;
        // Five equal bytes become control 130 followed by the byte; pending literals are flushed
        // first so the order is kept.
        if (run >= MIN_RUN) {
            flush_literals(i);
            packed.append(char(run + 125));
            packed.append(channel[i]);
            i += run;
            literal_start = i;
        } else {
            // Runs of one or two stay in the pending literal stretch.
            i += run;
        }
    }
    flush_literals(length);
    return packed;
}

QByteArray encode_icns(const RasterImage& image) {
    // Largest first, in the order the entries are written: each picture is
    // made from the one before it.
    const QList<int> sizes = icns_entry_sizes(image.width(), image.height());
    const std::vector<vips::VImage> squares = icon_squares(image, sizes);
    QByteArray body;
    for (int i = 0; i < sizes.size(); ++i) {
        if (sizes[i] == LEGACY_SIZE) {
            const auto [colour, mask] = legacy_entries(squares[size_t(i)]);
            append_entry(body, "ih32", colour);
            append_entry(body, "h8mk", mask);
            continue;
        }
        // Every size other than 48 comes from PNG_TYPES, so the search always finds an entry.
        const auto type = std::find_if(std::begin(PNG_TYPES), std::end(PNG_TYPES),
                                       [&](const PngType& entry) { return entry.size == sizes[i]; });
        append_entry(body, type->type, icon_png(squares[size_t(i)]));
    }
    QByteArray file("icns");
    append_be32(file, quint32(ENTRY_HEADER_BYTES + body.size()));
    file.append(body);
    return file;
}
