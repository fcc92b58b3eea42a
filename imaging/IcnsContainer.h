#pragma once

#include <QByteArray>
#include <QIODevice>
#include <optional>

// Where one element of an Apple icon file lies: its four-character type
// ("ic08", "TOC " ...) and the data after its 8-byte header.
struct IcnsElement {
    QByteArray type;
    qint64 data_offset = 0;
    qint64 data_length = 0;
};

// Finds the `occurrence`-th (from 0) top-level element of `type` in the ICNS
// file on `device`, walking the elements from the start and no further than
// needed. Nothing when the file is not an ICNS container or has no such
// element. The lengths a file declares are never trusted: an element longer
// than what is left of the container, or shorter than its own header, ends
// the walk.
std::optional<IcnsElement> find_icns_element(QIODevice& device, const QByteArray& type, int occurrence = 0);
