// Opening a 24-megapixel JPEG 2000 photo the way Open does (decode, display
// bitmap, scaled into the view), with the decode in the helper process,
// beside the same open with the decode in this process: what keeping the
// untrusted decoder out of the program costs.

#include "BenchSupport.h"
#include "imaging/ImageDecoder.h"
#include "imaging/vips/VipsRuntime.h"
#include "view/DisplayPixmap.h"
#include "view/ViewFit.h"

#include <QPixmap>

namespace {

const QSize VIEW_AREA(1260, 900);

template <typename Decode>
void open_to_display(const QString& path, Decode decode) {
    const QPixmap pixmap = make_display_pixmap(decode(path));
    const QSize shown = view_fit_size(pixmap.size(), VIEW_AREA, false);
    benchmark::DoNotOptimize(pixmap.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).width());
}

void BM_Jpeg2000OpenInHelperBesideInProcess(benchmark::State& state) {
    const QString path = bench::large_file(QStringLiteral(".jp2"));
    // The yardstick runs the JPEG 2000 loader here; Open never does.
    allow_helper_loaders();
    bench::run_beside(
        state, "in_process", [&] { open_to_display(path, decode_image); },
        [&] { open_to_display(path, decode_image_in_this_process); });
}

}  // namespace

BENCHMARK(BM_Jpeg2000OpenInHelperBesideInProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
