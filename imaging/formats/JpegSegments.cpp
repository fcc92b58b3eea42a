/*
 * Splits a JPEG held in memory into the marker segments before its first scan, stopping at the
 * first malformed byte; segment_starts_with then tests a segment's payload against a signature.
 */
#include "imaging/formats/JpegSegments.h"

#include <QtEndian>

using namespace jpeg_marker;

QList<JpegSegment> jpeg_header_segments(const QByteArray& jpeg) {
    QList<JpegSegment> segments;
    const auto* bytes = reinterpret_cast<const uchar*>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != SOI) return segments;
    qsizetype position = 2;
    while (position + 2 <= size) {
        if (bytes[position] != 0xFF) break;
        const quint8 marker = bytes[position + 1];
        // Two 0xFF bytes in a row mean padding: one step puts the second 0xFF in marker position.
        if (marker == 0xFF) {  // fill byte
            position += 1;
            continue;
        }
        position += 2;
        if (marker == SOS || marker == EOI) break;
        // TEM and the restart markers carry no length field.
        if (marker == TEM || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (position + 2 > size) break;
        const qsizetype length = qFromBigEndian<quint16>(bytes + position);
        // The length counts its own two bytes: length 16 read at 100 gives a 14-byte payload at
        // 102 and the next marker at 116.
        if (length < 2 || length > size - position) break;
        segments.append({marker, position + 2, length - 2});
        position += length;
    }
    return segments;
}

bool segment_starts_with(const QByteArray& jpeg, const JpegSegment& segment, const QByteArray& header) {
    return segment.size >= header.size() && jpeg.mid(segment.payload, header.size()) == header;
}
