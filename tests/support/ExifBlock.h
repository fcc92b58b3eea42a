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

// One entry: its IFD, tag, TIFF type (2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL,
// 10 SRATIONAL), component count and value bytes in big-endian order.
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

// The block as a JPEG APP1 payload ("Exif\0\0", then the TIFF structure),
// in big-endian ("MM") or little-endian ("II") byte order.
QByteArray block(const QList<Entry>& entries, bool little_endian = false);

// A JPEG of `width` × `height` carrying `payload` as its APP1 segment.
QByteArray jpeg_with(const QByteArray& payload, int width, int height);

}  // namespace exif

Q_DECLARE_METATYPE(exif::Entry)
