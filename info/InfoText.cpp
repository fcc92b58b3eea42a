/*
 * Turns a RasterImage and its path into the labelled rows of the information dialog, with one
 * small formatter for each kind of value. image_info_rows reads the file size from the disk at the
 * time of the call and everything else from the image in memory. It then appends the optional
 * quality, compression and frame rows, and after them the shot rows of ShotText. The formatters
 * keep no state and can be called on their own.
 */
#include "info/InfoText.h"

#include "info/ShotText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <cmath>
#include <numeric>

namespace {

constexpr qint64 KILOBYTE = 1024;
constexpr qint64 MEGABYTE = 1024 * 1024;
constexpr qint64 MEGAPIXEL = 1000000;

// Built on the first call and shared after it; any mode missing from the table falls through to
// its own name in color_mode_text.
const QHash<QString, QString>& mode_descriptions() {
    static const QHash<QString, QString> descriptions = {
        {QStringLiteral("1"), QStringLiteral("1-bit pixels, black and white")},
        {QStringLiteral("L"), QStringLiteral("Grayscale (8-bit)")},
        {QStringLiteral("P"), QStringLiteral("Palette mode (8-bit)")},
        {QStringLiteral("RGB"), QStringLiteral("True Color (24-bit)")},
        {QStringLiteral("RGBA"), QStringLiteral("True Color with Alpha (32-bit)")},
        {QStringLiteral("CMYK"), QStringLiteral("CMYK (32-bit)")},
        {QStringLiteral("YCbCr"), QStringLiteral("YCbCr (24-bit)")},
        {QStringLiteral("LAB"), QStringLiteral("LAB (24-bit)")},
        {QStringLiteral("HSV"), QStringLiteral("HSV (24-bit)")},
        {QStringLiteral("I"), QStringLiteral("Integer pixels (32-bit)")},
        {QStringLiteral("F"), QStringLiteral("Floating point pixels (32-bit)")},
    };
    return descriptions;
}

QString two_decimals(double value) { return QString::number(value, 'f', 2); }

// Walks back from three digits before the end, inserting a comma at each step and stopping before
// a minus sign. For 999000 it inserts at position 3 to give "999,000", then stops at 0. For -1234,
// first is 1, so it inserts at position 2 to give "-1,234".
QString comma_grouped(qint64 value) {
    QString digits = QString::number(value);
    const int first = value < 0 ? 1 : 0;
    for (int at = digits.size() - 3; at > first; at -= 3) digits.insert(at, QLatin1Char(','));
    return digits;
}

}  // namespace

// The switch points are exact: 1023 gives "1023 bytes", 1024 gives "1.00 KB" and 1048576 gives
// "1.00 MB".
QString file_size_text(qint64 bytes) {
    if (bytes < KILOBYTE) return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < MEGABYTE) return two_decimals(double(bytes) / KILOBYTE) + QStringLiteral(" KB");
    return two_decimals(double(bytes) / MEGABYTE) + QStringLiteral(" MB");
}

QString aspect_ratio_text(int width, int height) {
    // std::gcd of 0 and 0 is 0, so a zero-by-zero image keeps its raw numbers instead of dividing
    // by zero. For 1920 × 1080 the divisor is 120, giving 16:9.
    const int divisor = std::gcd(width, height);
    if (divisor == 0) return QStringLiteral("%1:%2").arg(width).arg(height);
    return QStringLiteral("%1:%2").arg(width / divisor).arg(height / divisor);
}

QString total_pixels_text(int width, int height) {
    // The width is widened before multiplying, so a 50000 × 50000 image (2.5 billion pixels) does
    // not overflow int.
    const qint64 pixels = qint64(width) * height;
    if (pixels >= MEGAPIXEL) return two_decimals(double(pixels) / MEGAPIXEL) + QStringLiteral(" Megapixels");
    return comma_grouped(pixels);
}

QString color_mode_text(const QString& mode) { return mode_descriptions().value(mode, mode); }

QString dpi_text(const std::optional<Resolution>& dpi) {
    const Resolution value = dpi.value_or(Resolution{});
    // nearbyint rounds ties to even in the default rounding mode.
    return QStringLiteral("%1 × %2").arg(qint64(std::nearbyint(value.x))).arg(qint64(std::nearbyint(value.y)));
}

QList<InfoRow> image_info_rows(const RasterImage& image, const QString& file_path, int frames) {
    const QFileInfo file(file_path);
    // The file may have been moved or deleted since it was opened or saved;
    // its other rows describe the image in memory and still hold.
    const QString size = file.isFile() ? file_size_text(file.size()) : QStringLiteral("File not found");
    QList<InfoRow> rows = {
        {QStringLiteral("Filename:"), file.fileName()},
        {QStringLiteral("Location:"), QDir::toNativeSeparators(file.absolutePath())},
        {QStringLiteral("File Size:"), size},
        {QStringLiteral("Dimensions:"), QStringLiteral("%1 × %2 pixels").arg(image.width()).arg(image.height())},
        {QStringLiteral("Aspect Ratio:"), aspect_ratio_text(image.width(), image.height())},
        {QStringLiteral("Format:"), image.format().value_or(QStringLiteral("Unknown"))},
        {QStringLiteral("Color Mode:"), color_mode_text(image.mode())},
        {QStringLiteral("DPI:"), dpi_text(image.dpi())},
        {QStringLiteral("Total Pixels:"), total_pixels_text(image.width(), image.height())},
    };
    const QVariantMap& metadata = image.metadata();
    const auto quality = metadata.find(QStringLiteral("quality"));
    // An optional compared with a string is false when the optional is empty, so an image with no
    // known format never gets a quality row.
    if (image.format() == QStringLiteral("JPEG") && quality != metadata.end()) {
        rows.append({QStringLiteral("JPEG Quality:"), quality->toString()});
    }
    const auto compression = metadata.find(QStringLiteral("compression"));
    if (compression != metadata.end()) rows.append({QStringLiteral("Compression:"), compression->toString()});
    if (frames > 1) rows.append({QStringLiteral("Frames:"), QString::number(frames)});
    rows.append(shot_rows(metadata));
    return rows;
}
