// An edit of an animation against the same edit of one picture of all its
// pixels: a quarter turn of a 100-frame 500 × 500 animation beside one of a
// 500 × 50,000 picture. "x_one_picture" is the animation's time over the
// picture's; the frames cost their sum, so it stays near 1.

#include "BenchSupport.h"
#include "imaging/FrameEdits.h"
#include "imaging/Transforms.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsRuntime.h"

#include <QList>

namespace {

constexpr int SIDE = 500;
constexpr int FRAMES = 100;

// A noisy picture of `width` × `height`, wholly in memory.
RasterImage noisy(int width, int height, int seed) {
    const vips::VImage noise =
        vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("sigma", 40)->set("mean", 128)->set("seed", seed));
    return adopt_pixels(vips::VImage::bandjoin({noise, noise + 20, noise - 20})
                            .cast(VIPS_FORMAT_UCHAR)
                            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)));
}

void BM_TurnAnimationBesideOnePicture(benchmark::State& state) {
    ensure_vips_started();
    QList<RasterImage> frames;
    for (int index = 0; index < FRAMES; ++index) frames.append(noisy(SIDE, SIDE, index));
    const RasterImage animation = RasterImage::with_frames(frames, QList<int>(FRAMES, 40), 0);
    const RasterImage picture = noisy(SIDE, SIDE * FRAMES, FRAMES);
    bench::run_beside(
        state, "one_picture",
        [&] {
            const RasterImage turned = edit_every_frame(
                animation, [](const RasterImage& frame) { return rotate_quarter_turns(frame, 90); });
            benchmark::DoNotOptimize(turned.frame_count());
        },
        [&] { benchmark::DoNotOptimize(rotate_quarter_turns(picture, 90).width()); });
}

}  // namespace

BENCHMARK(BM_TurnAnimationBesideOnePicture)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
