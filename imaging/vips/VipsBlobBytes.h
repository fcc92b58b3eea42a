#pragma once

// Private to imaging/: the bytes a libvips "_buffer" saver returns.

#include <QByteArray>
#include <memory>
#include <vips/vips8>

// Copies the blob's bytes and releases the blob.
inline QByteArray take_blob_bytes(VipsBlob* blob) {
    const std::unique_ptr<VipsArea, void (*)(VipsArea*)> owner(VIPS_AREA(blob), vips_area_unref);
    size_t size = 0;
    const void* data = vips_blob_get(blob, &size);
    return QByteArray(static_cast<const char*>(data), qsizetype(size));
}
