#include "support/IccProfile.h"

#include <QList>
#include <QtEndian>

namespace icc {

namespace {

constexpr int HEADER_SIZE = 128;

QByteArray u32(quint32 value) {
    QByteArray out(4, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray u16(quint16 value) {
    QByteArray out(2, '\0');
    qToBigEndian(value, out.data());
    return out;
}

QByteArray padded(QByteArray bytes) {
    while (bytes.size() % 4) bytes += '\0';
    return bytes;
}

// A private tag of varied bytes. libpng drops an iCCP chunk whose
// compressed profile is only a few dozen bytes ("iCCP: too short"), which a
// header and one short text compress to; real profiles are kilobytes.
QByteArray filler_tag() {
    QByteArray tag = QByteArray("zzzz") + u32(0);
    quint32 state = 12345;
    for (int i = 0; i < 256; ++i) {
        state = state * 1103515245 + 12345;
        tag += char(state >> 24);
    }
    return tag;
}

// Header, the tag table, the "desc" tag and the filler.
QByteArray profile(quint32 version, const QByteArray& description_tag) {
    const QByteArray tag = padded(description_tag);
    const QByteArray filler = filler_tag();
    const quint32 tag_at = HEADER_SIZE + 4 + 2 * 12;
    const quint32 filler_at = tag_at + quint32(tag.size());
    const quint32 size = filler_at + quint32(filler.size());
    QByteArray header = u32(size) + QByteArray(4, '\0') + u32(version) + "mntr" + "RGB " + "XYZ ";
    header += QByteArray(12, '\0');  // creation date
    header += "acsp";
    header += QByteArray(64 - header.size(), '\0');  // platform, flags, device, attributes
    header += u32(0);                                // perceptual intent
    header += u32(0x0000F6D6) + u32(0x00010000) + u32(0x0000D32D);  // D50
    header += QByteArray(HEADER_SIZE - header.size(), '\0');
    return header + u32(2) + "desc" + u32(tag_at) + u32(quint32(description_tag.size())) + "zzzz" + u32(filler_at) +
           u32(quint32(filler.size())) + tag + filler;
}

}  // namespace

QByteArray version2_profile(const QByteArray& ascii_description) {
    QByteArray tag = QByteArray("desc") + u32(0) + u32(quint32(ascii_description.size() + 1)) + ascii_description + '\0';
    tag += u32(0) + u32(0);                                 // no Unicode description
    tag += u16(0) + QByteArray(1, '\0') + QByteArray(67, '\0');  // no ScriptCode description
    return profile(0x02100000, tag);
}

QByteArray version4_profile(const QList<std::pair<QByteArray, QString>>& descriptions) {
    constexpr quint32 RECORD_SIZE = 12;
    QByteArray records;
    QByteArray strings;
    const quint32 strings_at = 16 + RECORD_SIZE * quint32(descriptions.size());
    for (const auto& [locale, text] : descriptions) {
        QByteArray utf16;
        for (const QChar c : text) utf16 += u16(c.unicode());
        records += locale.left(4) + u32(quint32(utf16.size())) + u32(strings_at + quint32(strings.size()));
        strings += utf16;
    }
    const QByteArray tag =
        QByteArray("mluc") + u32(0) + u32(quint32(descriptions.size())) + u32(RECORD_SIZE) + records + strings;
    return profile(0x04300000, tag);
}

}  // namespace icc
