/*
 * Reads and writes the COM segments of a JPEG held in memory, working from the list that
 * jpeg_header_segments returns. add_jpeg_comments inserts new comment segments just after the
 * leading run of application segments.
 */
#include "imaging/formats/JpegComments.h"

#include "imaging/formats/JpegSegments.h"

#include <QtEndian>

using namespace jpeg_marker;

namespace {

// The 16-bit length field counts its own two bytes, which leaves 65533 bytes for the payload.
constexpr qsizetype MAX_PAYLOAD = 0xFFFF - 2;

bool is_application_segment(quint8 marker) { return marker >= APP0 && marker <= APP0 + 15; }

}  // namespace

QList<QByteArray> jpeg_comments(const QByteArray& jpeg) {
    QList<QByteArray> comments;
    for (const JpegSegment& segment : jpeg_header_segments(jpeg)) {
        if (segment.marker == COM) comments.append(jpeg.mid(segment.payload, segment.size));
    }
    return comments;
}

void add_jpeg_comments(QByteArray& jpeg, const QList<QByteArray>& comments) {
    const QList<JpegSegment> segments = jpeg_header_segments(jpeg);
    if (comments.isEmpty() || segments.isEmpty()) return;
    qsizetype at = 2;  // after the start marker
    for (const JpegSegment& segment : segments) {
        if (segment.marker == COM) return;
        if (!is_application_segment(segment.marker)) break;
        // When the loop ends, `at` lies just past the last application segment of the leading run.
        at = segment.payload + segment.size;
    }
    QByteArray added;
    for (const QByteArray& comment : comments) {
        // A longer comment is dropped, not split. A 5-byte comment gets a length field of 7.
        if (comment.size() > MAX_PAYLOAD) continue;
        char header[4] = {char(0xFF), char(COM), 0, 0};
        qToBigEndian(quint16(comment.size() + 2), header + 2);
        added.append(header, 4).append(comment);
    }
    jpeg.insert(at, added);
}
