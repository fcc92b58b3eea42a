#pragma once

// Private to imaging/: the marker segments at the head of a JPEG file.

#include <QByteArray>
#include <QList>

namespace jpeg_marker {
constexpr quint8 SOI = 0xD8, EOI = 0xD9, SOS = 0xDA, APP0 = 0xE0, APP1 = 0xE1, COM = 0xFE, TEM = 0x01;
}

// A segment's payload: the bytes after its two length bytes.
struct JpegSegment {
    quint8 marker;
    qsizetype payload;  // offset in the file
    qsizetype size;
};

// The segments before the first scan, in order; stops quietly at anything
// malformed.
QList<JpegSegment> jpeg_header_segments(const QByteArray& jpeg);

// Whether `segment`'s payload starts with `header` ("Exif\0\0", "JFIF\0" ...).
bool segment_starts_with(const QByteArray& jpeg, const JpegSegment& segment, const QByteArray& header);
