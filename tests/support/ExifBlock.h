#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <utility>

// EXIF blocks written byte by byte from the format's definition, so tests
// can hold exactly the entries they need, malformed ones included.
namespace exif {

enum class Ifd { Main, Exif, Gps };

// One entry: its IFD, tag, TIFF type (1 BYTE, 2 ASCII, 3 SHORT, 4 LONG,
// 5 RATIONAL, 8 SSHORT, 9 SLONG, 10 SRATIONAL), component count and value
// bytes in big-endian order.
struct Entry {
    Ifd ifd;
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;
};

Entry ascii(Ifd ifd, quint16 tag, const QByteArray& text);  // NUL added
Entry shorts(Ifd ifd, quint16 tag, const QList<quint16>& values);
Entry rationals(Ifd ifd, quint16 tag, const QList<std::pair<quint32, quint32>>& values);
Entry srationals(Ifd ifd, quint16 tag, const QList<std::pair<qint32, qint32>>& values);
// One integer of `type` (BYTE, SHORT, LONG, SSHORT or SLONG).
Entry integer(Ifd ifd, quint16 tag, quint16 type, qint32 value);

constexpr quint16 ORIENTATION = 0x0112;
constexpr quint16 BYTE = 1, ASCII = 2, SHORT = 3, LONG = 4, SSHORT = 8, SLONG = 9;

// The block as a JPEG APP1 payload ("Exif\0\0", then the TIFF structure),
// in big-endian ("MM") or little-endian ("II") byte order. Entries of one
// IFD are sorted by tag; entries with the same tag keep their order. A
// `thumbnail` (a JPEG file) is stored in a second directory, as cameras do.
QByteArray block(const QList<Entry>& entries, bool little_endian = false, const QByteArray& thumbnail = {});

// A JPEG of `width` × `height` carrying `payload` as its APP1 segment.
QByteArray jpeg_with(const QByteArray& payload, int width, int height);

// `jpeg` with a segment of `marker` holding `payload` added after its JFIF
// header (after its start marker when it has none).
QByteArray with_segment(QByteArray jpeg, quint8 marker, const QByteArray& payload);

// The value of every Orientation entry (of an integer type, or digits as
// ASCII) in the first directory of every EXIF segment of `jpeg`, in file
// order: what a reader that believes any one of them would see.
QList<qint64> orientation_entries(const QByteArray& jpeg);

}  // namespace exif

Q_DECLARE_METATYPE(exif::Entry)
