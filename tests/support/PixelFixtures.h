#pragma once

// Small libvips images of one colour for tests, written to files or looked
// at through the display conversion.

#include "imaging/DisplayConversion.h"
#include "imaging/RasterImage.h"
#include "imaging/vips/VipsRuntime.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <vector>
#include <vips/vips8>

namespace fixtures {

// Writes a vips image as a file; the extension picks the saver.
inline void save_vips(const vips::VImage& image, const QString& path) {
    image.write_to_file(QFile::encodeName(path).constData());
}

inline vips::VImage solid(int width, int height, std::vector<double> bands, VipsInterpretation interpretation,
                          VipsBandFormat format = VIPS_FORMAT_UCHAR) {
    ensure_vips_started();
    vips::VImage base = vips::VImage::black(width, height).cast(format).new_from_image(bands);
    return base.copy(vips::VImage::option()->set("interpretation", interpretation));
}

inline QRgb display_pixel(const RasterImage& image, int x = 0, int y = 0) { return to_display_rgb(image).pixel(x, y); }

}  // namespace fixtures
