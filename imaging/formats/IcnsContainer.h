#pragma once

// The elements of an Apple icon (ICNS) file, found and checked without
// trusting the lengths they claim.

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

// Refuses an ICNS file one of whose elements claims more bytes than the file
// holds, or fewer than its own header: among the top-level elements, the
// entries of a table of contents and the elements inside a variant
// container ("tile", "over", "open", "drop", "odrp"). Qt's reader reads an
// element's data in one piece of the length it claims, and for a 182-byte
// file that can be a 2 GiB request. Files that are not ICNS pass untouched.
// Throws ImagingError.
void check_icns_elements(QIODevice& device);
