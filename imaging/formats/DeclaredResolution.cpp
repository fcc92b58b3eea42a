#include "imaging/formats/DeclaredResolution.h"

#include "imaging/formats/PngChunks.h"

#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

namespace {

constexpr double MM_PER_INCH = 25.4;
constexpr double INCH_PER_METRE = 0.0254;
constexpr double CM_PER_INCH = 2.54;
constexpr quint8 PHYS_UNIT_METRE = 1;

std::optional<Resolution> positive(double x, double y) {
    if (!(x > 0) || !(y > 0)) return std::nullopt;
    return Resolution{x, y};
}

// libvips shows an EXIF value as text, "300000/1000 (300.000, Rational, 1
// components, 8 bytes)" or "2 (Inch, Short, 1 components, 2 bytes)"; the
// leading number or fraction is the value.
std::optional<double> exif_number(const vips::VImage& header, const char* field) {
    if (!header.get_typeof(field)) return std::nullopt;
    static const QRegularExpression number(QStringLiteral("^\\s*(\\d+)(?:/(\\d+))?"));
    const QRegularExpressionMatch match = number.match(QString::fromUtf8(header.get_string(field)));
    if (!match.hasMatch()) return std::nullopt;
    const double numerator = match.captured(1).toDouble();
    const double denominator = match.captured(2).isEmpty() ? 1.0 : match.captured(2).toDouble();
    if (denominator <= 0) return std::nullopt;
    return numerator / denominator;
}

// WebP and HEIF files keep a resolution only in their EXIF block, which
// libvips 8.14 parses into fields but does not apply.
std::optional<Resolution> exif_resolution(const vips::VImage& header) {
    const auto x = exif_number(header, "exif-ifd0-XResolution");
    const auto y = exif_number(header, "exif-ifd0-YResolution");
    if (!x || !y) return std::nullopt;
    // EXIF: 2 inches (also when the unit is left out), 3 centimetres, 1 none.
    const double unit = exif_number(header, "exif-ifd0-ResolutionUnit").value_or(2);
    if (unit == 2) return positive(*x, *y);
    if (unit == 3) return positive(*x * CM_PER_INCH, *y * CM_PER_INCH);
    return std::nullopt;
}

}  // namespace

std::optional<Resolution> png_declared_resolution(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return png_declared_resolution(file);
}

std::optional<Resolution> png_declared_resolution(QIODevice& file) {
    std::optional<Resolution> found;
    // pHYs must come before the image data; nothing after that counts.
    walk_png_chunks(file, [&](const PngChunk& chunk) {
        if (chunk.type == "IDAT") return false;
        if (chunk.type != "pHYs" || chunk.length != 9) return true;
        if (!file.seek(chunk.position + PNG_CHUNK_HEADER)) return false;
        const QByteArray data = file.read(9);
        if (data.size() == 9 && quint8(data[8]) == PHYS_UNIT_METRE) {
            found = positive(qFromBigEndian<quint32>(data.constData()) * INCH_PER_METRE,
                             qFromBigEndian<quint32>(data.constData() + 4) * INCH_PER_METRE);
        }
        return false;
    });
    return found;
}

std::optional<Resolution> declared_resolution(const vips::VImage& header, const QString& format, const QString& path) {
    if (format == QLatin1String("PNG")) return png_declared_resolution(path);
    if (format == QLatin1String("WEBP") || format == QLatin1String("HEIF") || format == QLatin1String("AVIF")) {
        return exif_resolution(header);
    }
    // The other loaders (JPEG: JFIF in inches or centimetres, or EXIF;
    // TIFF: resolution tags with a unit) name the unit exactly when the
    // file declares a resolution; without one, the numbers are libvips's
    // defaults or a bare aspect ratio.
    if (!header.get_typeof(VIPS_META_RESOLUTION_UNIT)) return std::nullopt;
    return positive(header.xres() * MM_PER_INCH, header.yres() * MM_PER_INCH);
}
