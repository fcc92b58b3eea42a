#pragma once

// Appending fixed-width integers to a byte buffer, for the container
// formats we write ourselves (ICO, ICNS, BMP headers).

#include <QByteArray>
#include <QtEndian>

inline void append_le16(QByteArray& bytes, quint16 value) {
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

inline void append_le32(QByteArray& bytes, quint32 value) {
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

inline void append_be32(QByteArray& bytes, quint32 value) {
    char raw[4];
    qToBigEndian(value, raw);
    bytes.append(raw, 4);
}
