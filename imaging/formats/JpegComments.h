#pragma once

// Private to imaging/: a JPEG file's comments (COM segments), which no
// decoder hands over with the pixels and an encode would otherwise lose.

#include <QByteArray>
#include <QList>
#include <QString>

// The image metadata entry holding the comments of the JPEG file it was
// opened from: a list of byte arrays, each one segment's text as stored.
inline const QString JPEG_COMMENTS = QStringLiteral("jpeg-comments");

// The payload of every comment segment before the picture data, in order.
QList<QByteArray> jpeg_comments(const QByteArray& jpeg);

// Adds `comments` to a JPEG file that holds none, after its application
// segments (JFIF, EXIF, ICC, XMP), where encoders write them. A file that
// has comments of its own, or is malformed, stays as it is.
void add_jpeg_comments(QByteArray& jpeg, const QList<QByteArray>& comments);
