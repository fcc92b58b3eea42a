#include "imaging/IcnsContainer.h"

#include "imaging/FileBytes.h"

#include <QtEndian>

namespace {

// Every element, and the container itself, starts with a type and a
// big-endian length that counts these 8 bytes.
constexpr qint64 HEADER_BYTES = 8;

struct Header {
    QByteArray type;
    qint64 length;
};

std::optional<Header> read_header(QIODevice& device, qint64 offset) {
    const std::optional<QByteArray> bytes = read_exactly(device, offset, HEADER_BYTES);
    if (!bytes) return std::nullopt;
    return Header{bytes->left(4), qint64(qFromBigEndian<quint32>(bytes->constData() + 4))};
}

}  // namespace

std::optional<IcnsElement> find_icns_element(QIODevice& device, const QByteArray& type, int occurrence) {
    const std::optional<Header> container = read_header(device, 0);
    if (!container || container->type != "icns") return std::nullopt;
    // A container that claims less than the file holds ends where it says;
    // one that claims more ends with the file.
    qint64 end = device.size();
    if (container->length >= HEADER_BYTES && container->length < end) end = container->length;

    int seen = 0;
    for (qint64 offset = HEADER_BYTES; end - offset >= HEADER_BYTES;) {
        const std::optional<Header> element = read_header(device, offset);
        if (!element || element->length < HEADER_BYTES || element->length > end - offset) break;
        if (element->type == type && seen++ == occurrence) {
            return IcnsElement{element->type, offset + HEADER_BYTES, element->length - HEADER_BYTES};
        }
        offset += element->length;
    }
    return std::nullopt;
}
