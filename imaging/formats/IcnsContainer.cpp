#include "imaging/formats/IcnsContainer.h"

#include "imaging/ImagingError.h"
#include "imaging/formats/FileBytes.h"

#include <QList>
#include <QtEndian>
#include <algorithm>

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

namespace {

const QList<QByteArray> VARIANT_CONTAINERS = {"tile", "over", "open", "drop", "odrp"};

[[noreturn]] void refuse_element(const QByteArray& type, qint64 claimed, qint64 left) {
    throw ImagingError(
        QStringLiteral("the file is damaged or incomplete (icon element %1 claims %2 bytes, %3 are left)")
            .arg(QString::fromLatin1(type.toPercentEncoding()), QString::number(claimed), QString::number(left)));
}

// Checks the elements from `offset` to `end`; a header cut short by `end`
// is left for the reader, which stops there by itself.
void check_elements(QIODevice& device, qint64 offset, qint64 end, bool nested) {
    while (end - offset >= HEADER_BYTES) {
        const std::optional<Header> element = read_header(device, offset);
        if (!element) return;
        if (element->length < HEADER_BYTES || element->length > end - offset) {
            refuse_element(element->type, element->length, end - offset);
        }
        if (!nested && VARIANT_CONTAINERS.contains(element->type)) {
            check_elements(device, offset + HEADER_BYTES, offset + element->length, true);
        }
        if (!nested && element->type == "TOC " && offset == HEADER_BYTES) {
            // The entries are headers of the elements that follow the table,
            // in order: each one's data must be there too.
            qint64 data = offset + element->length;
            for (qint64 entry = offset + HEADER_BYTES; entry + HEADER_BYTES <= offset + element->length;
                 entry += HEADER_BYTES) {
                const std::optional<Header> listed = read_header(device, entry);
                if (!listed) return;
                if (listed->length < HEADER_BYTES || listed->length > end - data) {
                    refuse_element(listed->type, listed->length, std::max<qint64>(end - data, 0));
                }
                data += listed->length;
            }
        }
        offset += element->length;
    }
}

}  // namespace

void check_icns_elements(QIODevice& device) {
    const std::optional<Header> container = read_header(device, 0);
    if (!container || container->type != "icns") return;
    // Qt's reader stops where the container says it ends.
    qint64 end = device.size();
    if (container->length >= HEADER_BYTES && container->length < end) end = container->length;
    check_elements(device, HEADER_BYTES, end, false);
}
