// Open to display of a 24-megapixel photo with a Display P3 profile, beside
// the same photo untagged: what showing the picture in its own colours costs.

#include "BenchSupport.h"

#include "imaging/ImageDecoder.h"
#include "view/DisplayPixmap.h"
#include "view/ViewFit.h"

#include <QFile>
#include <QPixmap>
#include <lcms2.h>
#include <vips/vips8>

namespace {

const QSize VIEW_AREA(1800, 1000);

// Display P3 from its primaries, D65 white and sRGB's curve.
QByteArray display_p3_profile() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}};
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(int(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// The photo written twice at the same quality, its pixels the same: as
// one without a profile, and beside it with Display P3 embedded.
std::pair<QString, QString> untagged_and_p3(const QString& source) {
    QString untagged = source;
    untagged.replace(QStringLiteral(".jpg"), QStringLiteral("-untagged.jpg"));
    QString tagged = source;
    tagged.replace(QStringLiteral(".jpg"), QStringLiteral("-p3.jpg"));
    if (!QFile::exists(tagged)) {
        vips::VImage image = vips::VImage::new_from_file(QFile::encodeName(source).constData()).copy_memory();
        vips_image_remove(image.get_image(), VIPS_META_ICC_NAME);
        image.write_to_file(QFile::encodeName(untagged + QStringLiteral("[Q=90]")).constData());
        const QByteArray profile = display_p3_profile();
        vips::VImage with_profile = image.copy();
        vips_image_set_blob_copy(with_profile.get_image(), VIPS_META_ICC_NAME, profile.constData(),
                                 size_t(profile.size()));
        with_profile.write_to_file(QFile::encodeName(tagged + QStringLiteral("[Q=90]")).constData());
    }
    return {untagged, tagged};
}

void open_to_display(const QString& path) {
    const QPixmap pixmap = make_display_pixmap(decode_image(path));
    const QSize shown = view_fit_size(pixmap.size(), VIEW_AREA, false);
    benchmark::DoNotOptimize(pixmap.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).width());
}

void BM_OpenToDisplayP3BesideUntagged(benchmark::State& state) {
    const auto [untagged, tagged] = untagged_and_p3(bench::large_file(QStringLiteral(".jpg")));
    bench::run_beside(state, "untagged", [&] { open_to_display(tagged); }, [&] { open_to_display(untagged); });
}

// The display bitmap alone, of pictures already decoded: the transform's
// own share.
void BM_DisplayBitmapP3BesideUntagged(benchmark::State& state) {
    const auto [untagged_path, tagged_path] = untagged_and_p3(bench::large_file(QStringLiteral(".jpg")));
    const RasterImage untagged = decode_image(untagged_path);
    const RasterImage tagged = decode_image(tagged_path);
    bench::run_beside(
        state, "untagged", [&] { benchmark::DoNotOptimize(make_display_pixmap(tagged).width()); },
        [&] { benchmark::DoNotOptimize(make_display_pixmap(untagged).width()); });
}

}  // namespace

BENCHMARK(BM_DisplayBitmapP3BesideUntagged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_OpenToDisplayP3BesideUntagged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
