#pragma once

// Shared by the parser fuzz targets: each feeds every input, as a read-only
// in-memory device, to one of the program's own readers of file headers.
// The readers must never crash, read out of bounds, overflow or run away
// on any bytes at all; returning nothing or refusing is a correct outcome.

#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>

// The input as a device; the bytes are not copied, so they must outlive it.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size)
        : bytes_(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size))), buffer_(&bytes_) {
        buffer_.open(QIODevice::ReadOnly);
    }

    QIODevice& device() { return buffer_; }
    const QByteArray& bytes() const { return bytes_; }

private:
    QByteArray bytes_;
    QBuffer buffer_;
};
