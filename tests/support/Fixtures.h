#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <utility>

// Small generated images for tests. Nothing binary lives in the repository.
namespace fixtures {

// A deterministic pattern: every pixel differs from its neighbours, so a
// misplaced row or column shows. Alpha (when the format has it) varies too.
QImage pattern(int width, int height, QImage::Format format = QImage::Format_RGB888);

// Writes `image` through Qt's image writer in `format` ("png", "bmp", "ico", ...).
void write_qimage(const QString& path, const QImage& image, const char* format);

// Writes a pattern of `bands` 8-bit bands through libvips, format chosen by
// the path's extension; `options` is a libvips save-option string such as
// "[Q=90]"; `dpi`, when not 0, is stored as the file's resolution; with 0 the
// file holds none (no PNG pHYs, no WebP EXIF, no JPEG JFIF or EXIF).
// Noise compresses slowly and badly: stored without compression it opens
// quickly, while a save compresses it again at the usual level.
void write_noise_png(const QString& path, int width, int height);

void write_vips(const QString& path, int width, int height, int bands,
                const QString& options = {}, double dpi = 0);

// Writes an 8-bit RGB pattern through libvips, format chosen by the path's
// extension, carrying `fields` (libvips metadata set as text before saving:
// "exif-ifd0-Make" = "Canon" becomes the EXIF entry) and, when not empty,
// `icc_profile` as the embedded profile.
void write_vips_with(const QString& path, int width, int height,
                     const QList<std::pair<QString, QString>>& fields, const QByteArray& icc_profile = {});

// `image` as a lossless JPEG 2000 (JP2) file, 8-bit RGB or RGBA.
QByteArray jpeg2000(const QImage& image);

// A small JPEG 2000 file whose headers claim `width` × `height` pixels in
// one tile, with the data of a far smaller picture behind them.
QByteArray jpeg2000_claiming(int width, int height);

// An uncompressed TGA file: the 18-byte header, a one-byte image ID
// (without one, a TGA's first bytes read as a cursor file's to Qt), no
// colour map, `data`, and the version 2 footer when `footer` is set.
QByteArray tga(int type, int width, int height, int depth, const QByteArray& data, bool footer = true);

// Writes `bytes` to `path` as they are.
void write_bytes(const QString& path, const QByteArray& bytes);
QByteArray read_bytes(const QString& path);

}  // namespace fixtures
