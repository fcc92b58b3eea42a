// Lanczos resampling against a plain double-precision reference, exact
// output sizes, alpha weighting, sample formats and refusals; the split of
// its rows over threads when threads cannot be started.

#include "imaging/ImageDecoder.h"
#include "imaging/ImagingError.h"
#include "imaging/Resample.h"
#include "imaging/pixels/WorkerBands.h"
#include "imaging/vips/ImageInspection.h"
#include "imaging/vips/VipsRuntime.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <new>
#include <thread>
#include <vector>
#include <vips/vips8>

namespace {

// ---- The reference: Lanczos 3 written out in doubles ----------------------

double lanczos3(double x) {
    // Zero is handled on its own because the formula below would divide zero by zero there. The
    // kernel is cut off at three units, so `axis_taps` gets a zero weight for every tap at or
    // beyond that distance and skips it.
    if (x == 0.0) return 1.0;
    if (std::abs(x) >= 3.0) return 0.0;
    const double pi_x = M_PI * x;
    // This equals sinc(x)·sinc(x/3) written out. For example, x = 0.5 gives
    // 3·sin(π/2)·sin(π/6)/(π/2)² = 3·1·0.5·4/π² ≈ 0.608.
    return 3.0 * std::sin(pi_x) * std::sin(pi_x / 3.0) / (pi_x * pi_x);
}

// One contribution to an output sample. `index` is already clamped into the source range, and
// `weight` has been divided by the sum of its position's weights, so one position's taps add up to
// one.
struct Tap {
    int index;
    double weight;
};

// For every output position along an axis of `source` samples resampled to
// `target`: the source samples it reads and their normalised weights. The
// kernel is widened by the shrink factor when shrinking, never when
// enlarging; pixel centres at half-integers; the edge sample repeats.
std::vector<std::vector<Tap>> axis_taps(int source, int target) {
    // Source samples per output sample: above 1 when shrinking, below 1 when enlarging.
    const double scale = double(source) / target;
    // The kernel is widened only when shrinking. For example, 400→40 gives scale 10, so the kernel
    // reaches 30 source samples to each side. 9→31 keeps stretch 1.
    const double stretch = std::max(1.0, scale);
    std::vector<std::vector<Tap>> all(static_cast<size_t>(target));
    for (int i = 0; i < target; ++i) {
        // Maps output centre i+0.5 back into source coordinates, where sample j sits at j. For
        // example, 10→5 gives scale 2, and i = 0 lands at 0.5, midway between samples 0 and 1.
        const double centre = (i + 0.5) * scale - 0.5;
        double sum = 0;
        // The range covers every sample within three stretched units, rounded outwards. For 10→5
        // at centre 0.5, j runs from −6 to 7, and the kernel gives zero only at the ends.
        for (int j = int(std::floor(centre - 3 * stretch)); j <= int(std::ceil(centre + 3 * stretch)); ++j) {
            const double weight = lanczos3((centre - j) / stretch);
            // Exact zeros are dropped, so they neither add a tap nor change the sum.
            if (weight == 0.0) continue;
            // Indices outside the source are clamped to the nearest edge, so the edge sample can
            // appear in several taps, once for each missing neighbour, and collects all their
            // weight.
            all[size_t(i)].push_back({std::clamp(j, 0, source - 1), weight});
            sum += weight;
        }
        // Normalising makes a flat input come out flat, even at the edges, where clamping piles
        // weights onto one sample and the raw sum is not one.
        for (Tap& tap : all[size_t(i)]) tap.weight /= sum;
    }
    return all;
}

// Samples are interleaved, row after row, with the bands of one pixel next to each other. The two
// `at` overloads read and write the same slot.
struct Samples {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<double> values;
    // Slot of (x, y, b) is (y·width + x)·bands + b. For example, width 4 with 3 bands puts (1, 2,
    // 0) at (2·4 + 1)·3 = 27. The size_t cast keeps large rows from overflowing int.
    double at(int x, int y, int b) const { return values[(size_t(y) * width + x) * bands + b]; }
    double& at(int x, int y, int b) { return values[(size_t(y) * width + x) * bands + b]; }
};

Samples samples_of(const RasterImage& image) {
    Samples samples{image.width(), image.height(), 0, pixel_samples(image)};
    // The band count is derived from the number of samples per pixel. For example, 6 values for a
    // 2×1 image give 3 bands.
    samples.bands = int(samples.values.size() / (size_t(image.width()) * image.height()));
    return samples;
}

// `source` resampled to `width` × `height` in doubles, horizontally then
// vertically, with colour weighted by the last band when `alpha`; rounded
// and clamped to 0..`max` only at the very end (clamped only, for float).
Samples reference(Samples source, int width, int height, bool alpha, double max, bool integers = true) {
    // With alpha, the last band is alpha and is resampled as it stands. Only the bands before it
    // are weighted.
    const int colours = alpha ? source.bands - 1 : source.bands;
    // Colours are premultiplied by alpha/max, so a transparent pixel adds nothing to its
    // neighbours. For example, colour 200 at alpha 51 of 255 becomes 40. `source` is a copy, so
    // the caller's samples stay untouched.
    if (alpha) {
        for (int y = 0; y < source.height; ++y)
            for (int x = 0; x < source.width; ++x)
                for (int b = 0; b < colours; ++b) source.at(x, y, b) *= source.at(x, y, colours) / max;
    }
    // The intermediate is already at the target width but keeps the source height. It starts at
    // zero, which is what lets the loop below accumulate with +=.
    Samples across{width, source.height, source.bands, std::vector<double>(size_t(width) * source.height * source.bands)};
    const auto columns = axis_taps(source.width, width);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < source.bands; ++b)
                for (const Tap& tap : columns[size_t(x)]) across.at(x, y, b) += tap.weight * source.at(tap.index, y, b);
    // The vertical pass reads only `across`, so the two passes are separable and the order is
    // fixed: horizontal, then vertical.
    Samples out{width, height, source.bands, std::vector<double>(size_t(width) * height * source.bands)};
    const auto rows = axis_taps(source.height, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < source.bands; ++b)
                for (const Tap& tap : rows[size_t(y)]) out.at(x, y, b) += tap.weight * across.at(x, tap.index, b);
    // Only this last step rounds or clamps. Every intermediate keeps its full double value,
    // including negative lobes and overshoot.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Alpha is clamped before it is used as a divisor, so an overshoot above max cannot
            // dim the colour. Without alpha, max makes the step below a no-op.
            const double a = alpha ? std::clamp(out.at(x, y, colours), 0.0, max) : max;
            for (int b = 0; b < source.bands; ++b) {
                double value = out.at(x, y, b);
                // Undoes the premultiplication. For example, 40 at alpha 51 returns 40·255/51 =
                // 200. Colour under zero alpha is set to 0 rather than divided by zero.
                if (alpha && b < colours) value = a > 0 ? value * max / a : 0;
                // Integer formats round to the nearest step and clamp to 0..max. With `integers`
                // false (float), the computed value is kept as it is, unrounded and unclamped.
                out.at(x, y, b) = integers ? std::clamp(std::round(value), 0.0, max) : value;
            }
        }
    }
    return out;
}

// ---- Allocations that run out on demand ------------------------------------

// Starting a thread allocates the state it starts from. To see what the
// program does when memory runs out just then, this test's own allocator
// fails every allocation of the current thread once it has made
// `allocations_left` more; other threads allocate as usual.
thread_local long allocations_left = -1;  // -1: never fail

// Backs every replaced `operator new`. The counter belongs to the calling thread alone, so threads
// that were started still allocate as usual while their starter is cut short.
void* allocate(std::size_t size) {
    // At zero the allocation fails. For example, with `allocations_left` set to 2, two allocations
    // succeed and the third throws.
    if (allocations_left == 0) throw std::bad_alloc();
    // −1 is never decremented, which keeps allocation unlimited. A positive count counts down
    // towards failure.
    if (allocations_left > 0) --allocations_left;
    // A zero-byte request still gets a distinct, non-null block, as operator new must return one.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// Used by the nothrow forms: the same counting, but failure comes back as nullptr instead of an
// exception.
void* allocate_or_null(std::size_t size) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

// Every ordinary form, so that each allocation is freed by its own kind.
void* operator new(std::size_t size) { return allocate(size); }
// These replacements take effect for the whole test program, libraries included, because replacing
// the global operators is program-wide.
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate_or_null(size); }
// Every form frees with std::free, matching the std::malloc in `allocate`. Sized and nothrow
// deletes ignore their extra argument.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace {

// ---- Fixtures --------------------------------------------------------------

// Busy but band-limited content with the full range in every band: neither
// flat (which any filter gets right) nor noise.
vips::VImage busy_pattern(int width, int height, int bands, double max, VipsBandFormat format) {
    // libvips must be started before any image is built; this also covers tests that make fixtures
    // before `initTestCase` has any effect.
    ensure_vips_started();
    std::vector<double> values(size_t(width) * height * bands);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int b = 0; b < bands; ++b) {
                const double wave = std::sin(x * 1.3 + b * 0.7) * std::cos(y * 0.9 - b * 0.4);
                const double ramp = double(x + 2 * y + 5 * b) / (width + 2 * height + 5 * bands);
                // The wave swings by ±0.35 and the ramp by ±0.15 around 0.5, so values span 0..1
                // and reach both ends of the range. The clamp only trims rounding. Samples are
                // whole numbers of `max`, even for a double image.
                values[(size_t(y) * width + x) * bands + b] = std::round(max * std::clamp(0.5 + 0.35 * wave + 0.3 * (ramp - 0.5), 0.0, 1.0));
            }
        }
    }
    // `new_from_memory` wraps the vector without copying it. `copy_memory` evaluates the cast into
    // memory that libvips owns, so the returned image outlives `values`.
    vips::VImage image = vips::VImage::new_from_memory(values.data(), values.size() * sizeof(double), width, height,
                                                       bands, VIPS_FORMAT_DOUBLE)
                             .cast(format)
                             .copy_memory();
    return image;
}

// One or two bands count as grey (with or without alpha), and more count as RGB. Only 16-bit
// samples get the 16-bit interpretations; float and 8-bit share B_W and sRGB.
VipsInterpretation interpretation_for(int bands, VipsBandFormat format) {
    const bool sixteen = format == VIPS_FORMAT_USHORT;
    if (bands <= 2) return sixteen ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W;
    return sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB;
}

}  // namespace

// Every case decodes its input from a real file written into `dir_`, so the resampler sees images
// exactly as opening a file produces them.
class ResampleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The temporary directory must exist before any fixture is written into it.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        ensure_vips_started();
    }

    // 3 band counts × 10 size pairs give 30 rows, covering growth and shrinkage on each axis
    // separately and factors up to a thousand.
    void matches_the_reference_data() {
        QTest::addColumn<int>("bands");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        const QList<std::pair<QSize, QSize>> sizes{
            {{7, 5}, {23, 2}},      // wider, shorter
            {{13, 13}, {4, 30}},    // narrower, taller
            {{9, 6}, {31, 17}},     // both up
            {{41, 29}, {12, 5}},    // both down
            {{11, 7}, {11, 19}},    // one axis unchanged
            {{400, 30}, {40, 3}},   // tenfold down
            {{900, 4}, {9, 30}},    // a hundredfold narrower, taller
            {{3, 900}, {7, 3}},     // wider, three hundredfold shorter
            {{3000, 1}, {3, 1}},    // a one-pixel line, a thousandfold shorter
            {{1, 3000}, {1, 3}},
        };
        // 1, 3 and 4 bands cover grey, colour and colour with alpha. Only 4 is treated as alpha by
        // the comparison below.
        for (int bands : {1, 3, 4}) {
            for (const auto& [from, to] : sizes) {
                QTest::addRow("%d bands %dx%d to %dx%d", bands, from.width(), from.height(), to.width(), to.height())
                    << bands << from << to;
            }
        }
    }

    void matches_the_reference() {
        QFETCH(int, bands);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        // 8-bit samples with max 255 match the reference's rounding and clamping.
        vips::VImage pixels = busy_pattern(from.width(), from.height(), bands, 255, VIPS_FORMAT_UCHAR);
        if (bands == 4) {
            // Alpha that varies, never so small that colour is ill-defined.
            pixels = pixels.extract_band(0, vips::VImage::option()->set("n", 3))
                         .bandjoin((pixels[3] * 0.6 + 100).cast(VIPS_FORMAT_UCHAR));
        }
        // The PNG round trip gives the source the mode that the pixels and interpretation decode
        // to.
        const RasterImage source = decoded(pixels, interpretation_for(bands, VIPS_FORMAT_UCHAR), "png");
        const RasterImage result = resample_lanczos(source, to.width(), to.height());
        QCOMPARE(result.width(), to.width());
        QCOMPARE(result.height(), to.height());
        QCOMPARE(result.mode(), source.mode());
        const Samples got = samples_of(result);
        // The reference is fed the decoded source, not `pixels`, so both sides start from the same
        // samples.
        const Samples expected = reference(samples_of(source), to.width(), to.height(), bands == 4, 255);
        QCOMPARE(got.values.size(), expected.values.size());
        for (size_t i = 0; i < got.values.size(); ++i) {
            // Up to one step per sample is allowed for rounding differences between float
            // arithmetic in the resampler and the doubles of the reference.
            if (std::abs(got.values[i] - expected.values[i]) > 1.0) {
                QFAIL(qPrintable(QStringLiteral("sample %1 (pixel %2, %3) is %4, the reference says %5")
                                     .arg(i)
                                     .arg(i / bands % to.width())
                                     .arg(i / bands / to.width())
                                     .arg(got.values[i])
                                     .arg(expected.values[i])));
            }
        }
    }

    // 10 kinds of sample × 4 factors × 3 shapes give 120 rows. Every row shrinks, to at most 3
    // pixels per side.
    void a_flat_picture_stays_exactly_flat_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QVector<double>>("colour");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        struct Flat {
            const char* mode;
            VipsBandFormat format;
            const char* file;
            QVector<double> colour;
        };
        // The colour has one value per band, so its length also sets the band count. For example,
        // RGBA;16 has four.
        const QList<Flat> flats{
            {"L", VIPS_FORMAT_UCHAR, "png", {77}},
            {"LA", VIPS_FORMAT_UCHAR, "png", {150, 93}},
            {"RGB", VIPS_FORMAT_UCHAR, "png", {255, 128, 10}},
            {"RGBA", VIPS_FORMAT_UCHAR, "png", {77, 150, 200, 61}},
            {"CMYK", VIPS_FORMAT_UCHAR, "tif", {10, 200, 33, 254}},
            {"I;16", VIPS_FORMAT_USHORT, "png", {51234}},
            {"RGB;16", VIPS_FORMAT_USHORT, "png", {20000, 40001, 65535}},
            {"RGBA;16", VIPS_FORMAT_USHORT, "png", {1234, 40000, 65535, 30001}},
            {"F", VIPS_FORMAT_FLOAT, "tif", {0.3}},
            {"RGB;F", VIPS_FORMAT_FLOAT, "tif", {0.3, 0.6, 0.85}},
        };
        // Factors of up to 1000 give kernels thousands of taps wide, where an unnormalised or
        // drifting weight sum would show.
        for (const Flat& flat : flats) {
            for (const int factor : {10, 100, 300, 1000}) {
                const QList<std::pair<QSize, QSize>> sizes{
                    {{3 * factor, 2}, {3, 2}},       // narrower
                    {{2, 3 * factor}, {2, 3}},       // shorter
                    {{2 * factor, factor}, {2, 1}},  // both
                };
                for (const auto& [from, to] : sizes) {
                    QTest::addRow("%s %dx%d to %dx%d", flat.mode, from.width(), from.height(), to.width(), to.height())
                        << QString::fromLatin1(flat.mode) << int(flat.format) << QString::fromLatin1(flat.file)
                        << flat.colour << from << to;
                }
            }
        }
    }

    void a_flat_picture_stays_exactly_flat() {
        QFETCH(QString, mode);
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(QVector<double>, colour);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        // The format travels through the test data as an int and is turned back into the libvips
        // enum here.
        const auto band_format = VipsBandFormat(format);
        // `new_from_image` gives an image of the same size filled with the constant colour, one
        // band per value.
        const vips::VImage pixels = vips::VImage::black(from.width(), from.height())
                                        .cast(band_format)
                                        .new_from_image(std::vector<double>(colour.begin(), colour.end()));
        // Four 8-bit bands would otherwise count as RGBA, so CMYK has to be named.
        const VipsInterpretation interpretation = mode == QLatin1String("CMYK")
                                                      ? VIPS_INTERPRETATION_CMYK
                                                      : interpretation_for(int(colour.size()), band_format);
        const RasterImage source = decoded(pixels, interpretation, file);
        QCOMPARE(source.mode(), mode);
        const RasterImage result = resample_lanczos(source, to.width(), to.height());
        QCOMPARE(QSize(result.width(), result.height()), to);
        const std::vector<double> samples = pixel_samples(result);
        QCOMPARE(samples.size(), size_t(to.width()) * to.height() * colour.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            // Float samples are compared as the float the file holds.
            const double expected = band_format == VIPS_FORMAT_FLOAT ? double(float(colour[int(i % colour.size())]))
                                                                     : colour[int(i % colour.size())];
            // This compares for equality with no tolerance: a flat input has to come back exactly,
            // not merely within rounding.
            if (samples[i] != expected) {
                QFAIL(qPrintable(QStringLiteral("sample %1 is %2, not %3").arg(i).arg(samples[i], 0, 'g', 12).arg(expected, 0, 'g', 12)));
            }
        }
    }

    void a_thin_line_keeps_its_mean_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("across");
        QTest::addColumn<int>("line");
        // Two formats × two orientations × three positions give 12 rows.
        for (const int format : {int(VIPS_FORMAT_USHORT), int(VIPS_FORMAT_FLOAT)}) {
            for (const bool across : {true, false}) {
                // On an output pixel's centre (14499.5), halfway between two
                // and anywhere.
                for (const int line : {14500, 14999, 15234}) {
                    QTest::addRow("%s, line %s at %d", format == VIPS_FORMAT_USHORT ? "16-bit" : "float",
                                  across ? "down the picture, shrunk across" : "across the picture, shrunk down", line)
                        << format << across << line;
                }
            }
        }
    }

    void a_thin_line_keeps_its_mean() {
        QFETCH(int, format);
        QFETCH(bool, across);
        QFETCH(int, line);
        const auto band_format = VipsBandFormat(format);
        // `full` is the format's top value. `grey` sits well inside the range, so negative lobes
        // around the line stay above zero.
        const double full = band_format == VIPS_FORMAT_USHORT ? 65535.0 : 1.0;
        const double grey = band_format == VIPS_FORMAT_USHORT ? 30000.0 : 0.25;
        // A line one pixel wide and full on grey (so that no ringing is
        // clipped), 30000 pixels shrunk to 30: what it adds above the grey
        // must reach the output whole, a thousandth of it, however spread.
        const int length = 30'000;
        // The short side is 2 pixels. Only the long side is shrunk, a thousandfold, from 30000 to
        // 30.
        const QSize from = across ? QSize(length, 2) : QSize(2, length);
        const QSize to = across ? QSize(length / 1000, 2) : QSize(2, length / 1000);
        // A flat grey image of the full size.
        const vips::VImage background =
            vips::VImage::black(from.width(), from.height()).cast(band_format).new_from_image(std::vector<double>{grey});
        const vips::VImage bright = (across ? vips::VImage::black(1, from.height()) : vips::VImage::black(from.width(), 1))
                                        .cast(band_format)
                                        .new_from_image(std::vector<double>{full});
        // The one-pixel strip is placed at offset `line` along the long side and spans the short
        // side.
        const vips::VImage pixels = background.insert(bright, across ? line : 0, across ? 0 : line);
        const RasterImage source =
            decoded(pixels, interpretation_for(1, band_format), band_format == VIPS_FORMAT_FLOAT ? "tif" : "png");
        const RasterImage result = resample_lanczos(source, to.width(), to.height());
        const Samples got = samples_of(result);
        double added = 0;
        int touched = 0;
        // Only the first row or column is summed; the other holds the same values, since the line
        // spans the short side.
        for (int i = 0; i < length / 1000; ++i) {
            // `touched` counts the output pixels the line changed, each of which may carry half a
            // step of rounding.
            const double above = (across ? got.at(i, 0, 0) : got.at(0, i, 0)) - grey;
            added += above;
            touched += above != 0;
        }
        // Lanczos 3 sampled anywhere between its taps sums to one within
        // 0.6 %; 16-bit results also round, by up to half a step each.
        const double expected = (full - grey) / 1000;
        // For 16-bit this is 0.006·35.535 ≈ 0.21 plus 0.5 per touched pixel. For float, (1 −
        // 0.25)/1000 = 0.00075 gives about 4.5e-6 and no rounding allowance.
        const double tolerance = 0.006 * expected + (band_format == VIPS_FORMAT_USHORT ? 0.5 * touched : 0.0);
        QVERIFY2(std::abs(added - expected) <= tolerance,
                 qPrintable(QStringLiteral("the line adds %1, not %2").arg(added).arg(expected)));
    }

    void gives_exactly_the_size_asked_for_data() {
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        // Each pair is run once as a width and once as a height, giving 12 rows plus the square
        // swap below, 13 in all. It covers one-pixel sides and results far from round factors.
        for (const auto& [source, target] : QList<std::pair<int, int>>{
                 {1, 7}, {7, 1}, {1000, 333}, {3, 10000}, {1000, 2}, {9999, 3}}) {
            QTest::addRow("width %d to %d", source, target) << QSize(source, 1) << QSize(target, 1);
            QTest::addRow("height %d to %d", source, target) << QSize(1, source) << QSize(1, target);
        }
        // Both axes change at once, one shrinking and one enlarging.
        QTest::newRow("333x1000 to 1000x333") << QSize(333, 1000) << QSize(1000, 333);
    }

    void gives_exactly_the_size_asked_for() {
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        // Three-band 8-bit content, one pixel thick in one direction, so edge clamping is
        // exercised on that axis throughout.
        const RasterImage source = decoded(busy_pattern(from.width(), from.height(), 3, 255, VIPS_FORMAT_UCHAR),
                                           VIPS_INTERPRETATION_sRGB, "png");
        const RasterImage result = resample_lanczos(source, to.width(), to.height());
        QCOMPARE(QSize(result.width(), result.height()), to);
        // Nothing outside the range the source has: an all-255 pixel stays 255
        // and nothing is lost to a black border.
        const std::vector<double> samples = pixel_samples(result);
        // Any sample outside 0..255 would mean an unclamped overshoot. An all-zero result would
        // mean the content was lost.
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        QVERIFY(*low >= 0 && *high <= 255);
        QVERIFY(*high > 0);
    }

    void a_transparent_colour_never_reaches_visible_pixels_data() {
        QTest::addColumn<QSize>("to");
        QTest::newRow("shrink") << QSize(7, 3);
        QTest::newRow("enlarge") << QSize(45, 9);
        QTest::newRow("mixed") << QSize(9, 11);
    }

    void a_transparent_colour_never_reaches_visible_pixels() {
        QFETCH(QSize, to);
        // Opaque red on the left, fully transparent green on the right.
        const vips::VImage red = vips::VImage::black(10, 4).new_from_image(std::vector<double>{255, 0, 0, 255});
        const vips::VImage green = vips::VImage::black(10, 4).new_from_image(std::vector<double>{0, 255, 0, 0});
        // With `expand`, the image grows to 20×4 so that the green sits to the right of the red
        // rather than over it.
        const RasterImage source = decoded(red.insert(green, 10, 0, vips::VImage::option()->set("expand", true)),
                                           VIPS_INTERPRETATION_sRGB, "png");
        QCOMPARE(source.mode(), QStringLiteral("RGBA"));
        const RasterImage result = resample_lanczos(source, to.width(), to.height());
        const Samples got = samples_of(result);
        int visible = 0;
        int partly = 0;
        for (int y = 0; y < got.height; ++y) {
            for (int x = 0; x < got.width; ++x) {
                // Fully transparent output pixels may hold any colour, so only visible ones are
                // checked.
                if (got.at(x, y, 3) == 0) continue;
                ++visible;
                // Partly transparent pixels mix red and green positions. The premultiplied green
                // is zero, so un-premultiplying has to give back pure red.
                if (got.at(x, y, 3) < 255) ++partly;
                QCOMPARE(got.at(x, y, 1), 0.0);  // no green
                QCOMPARE(got.at(x, y, 2), 0.0);
                QCOMPARE(got.at(x, y, 0), 255.0);  // and the red stays full
            }
        }
        QVERIFY(visible > 0);
        QVERIFY2(partly > 0, "the edge must produce partly transparent pixels for the check to mean anything");
    }

    void keeps_the_sample_format_data() {
        QTest::addColumn<int>("bands");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mode");
        QTest::newRow("grey") << 1 << int(VIPS_FORMAT_UCHAR) << "png" << "L";
        QTest::newRow("grey alpha") << 2 << int(VIPS_FORMAT_UCHAR) << "png" << "LA";
        QTest::newRow("16-bit grey") << 1 << int(VIPS_FORMAT_USHORT) << "png" << "I;16";
        QTest::newRow("16-bit rgb") << 3 << int(VIPS_FORMAT_USHORT) << "png" << "RGB;16";
        QTest::newRow("16-bit rgba") << 4 << int(VIPS_FORMAT_USHORT) << "png" << "RGBA;16";
        QTest::newRow("float grey") << 1 << int(VIPS_FORMAT_FLOAT) << "tif" << "F";
        QTest::newRow("float rgb") << 3 << int(VIPS_FORMAT_FLOAT) << "tif" << "RGB;F";
        QTest::newRow("cmyk") << 4 << int(VIPS_FORMAT_UCHAR) << "tif" << "CMYK";
    }

    void keeps_the_sample_format() {
        QFETCH(int, bands);
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(QString, mode);
        const auto band_format = VipsBandFormat(format);
        // The range whose one-step tolerance and alpha weighting apply: 65535 for 16-bit, 1 for
        // float, 255 otherwise.
        const double max = band_format == VIPS_FORMAT_USHORT ? 65535 : band_format == VIPS_FORMAT_FLOAT ? 1 : 255;
        // For float, the pattern is built as whole numbers up to 255 in doubles. It is scaled to
        // 0..1 and narrowed to float on the next line.
        vips::VImage pixels = busy_pattern(17, 11, bands, band_format == VIPS_FORMAT_FLOAT ? 255 : max,
                                           band_format == VIPS_FORMAT_FLOAT ? VIPS_FORMAT_DOUBLE : band_format);
        if (band_format == VIPS_FORMAT_FLOAT) pixels = (pixels / 255.0).cast(VIPS_FORMAT_FLOAT);
        const VipsInterpretation interpretation =
            mode == QLatin1String("CMYK") ? VIPS_INTERPRETATION_CMYK : interpretation_for(bands, band_format);
        const RasterImage source = decoded(pixels, interpretation, file);
        QCOMPARE(source.mode(), mode);
        const bool alpha = source.has_alpha();
        // One enlargement, one shrink on both axes, and one case mixing the two.
        for (const QSize to : {QSize(40, 23), QSize(6, 4), QSize(30, 5)}) {
            const RasterImage result = resample_lanczos(source, to.width(), to.height());
            QCOMPARE(result.mode(), mode);
            QCOMPARE(QSize(result.width(), result.height()), to);
            const Samples got = samples_of(result);
            const Samples expected =
                reference(samples_of(source), to.width(), to.height(), alpha, max, band_format != VIPS_FORMAT_FLOAT);
            // Within one step of an 8-bit sample, whatever the format's range.
            const double tolerance = max / 255.0;
            // Only the worst sample is reported, for each target size.
            double worst = 0;
            for (size_t i = 0; i < got.values.size(); ++i) {
                worst = std::max(worst, std::abs(got.values[i] - expected.values[i]));
            }
            QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("%1x%2: off by %3").arg(to.width()).arg(to.height()).arg(worst)));
            // 8-bit values widened to 16 bits are multiples of 257 (for example, 128·257 = 32896).
            // A value above 255 that is not a multiple shows true 16-bit precision.
            if (band_format == VIPS_FORMAT_USHORT) {
                // Really 16-bit: values an 8-bit image cannot hold.
                QVERIFY(std::any_of(got.values.begin(), got.values.end(), [](double v) { return v > 255 && std::fmod(v, 257) != 0; }));
            }
        }
    }

    void keeps_format_name_and_metadata() {
        // The file is written directly, not through `decoded`, because the resolution has to be
        // set on the image first.
        const QString path = dir_.filePath("meta.png");
        // libvips keeps resolution in pixels per millimetre, so 300/25.4 stands for 300 dots per
        // inch horizontally and 150 vertically.
        vips::VImage pixels = busy_pattern(20, 10, 3, 255, VIPS_FORMAT_UCHAR)
                                  .copy(vips::VImage::option()
                                            ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                                            ->set("xres", 300 / 25.4)
                                            ->set("yres", 150 / 25.4));
        pixels.write_to_file(QFile::encodeName(path).constData());
        const RasterImage source = decode_image(path);
        for (const QSize to : {QSize(50, 30), QSize(5, 3)}) {
            const RasterImage result = resample_lanczos(source, to.width(), to.height());
            // The result keeps the format name of the file the source came from, even though it is
            // a new image.
            QCOMPARE(result.format().value_or(QString()), QStringLiteral("PNG"));
            QCOMPARE(result.metadata(), source.metadata());
            // Only the horizontal resolution is checked, after rounding away the millimetre
            // conversion.
            QCOMPARE(qRound(result.dpi()->x), 300);
        }
    }

    // With the size unchanged, every sample, alpha included, has to come back exactly as it was.
    void the_same_size_gives_the_same_pixels() {
        const RasterImage source = decoded(busy_pattern(13, 9, 4, 255, VIPS_FORMAT_UCHAR), VIPS_INTERPRETATION_sRGB, "png");
        const RasterImage result = resample_lanczos(source, 13, 9);
        QCOMPARE(pixel_samples(result), pixel_samples(source));
    }

    void refuses_impossible_sizes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("message");
        // Each row gives a substring that the refusal message has to contain.
        QTest::newRow("zero width") << 0 << 10 << "width and height must be at least 1";
        QTest::newRow("zero height") << 10 << 0 << "width and height must be at least 1";
        QTest::newRow("negative") << -5 << 10 << "width and height must be at least 1";
        // Each side alone is valid here; the product of 200 million pixels is what is refused.
        QTest::newRow("beyond the pixel limit") << 20000 << 10000 << "exceeds the limit";
        QTest::newRow("overflowing int") << 2'000'000'000 << 2'000'000'000 << "exceeds the limit";
        QTest::newRow("a side libvips cannot hold") << 20'000'000 << 1 << "exceeds the longest side";
    }

    void refuses_impossible_sizes() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, message);
        const RasterImage source = decoded(busy_pattern(4, 4, 3, 255, VIPS_FORMAT_UCHAR), VIPS_INTERPRETATION_sRGB, "png");
        // Any exception other than ImagingError leaves the test as an error rather than a failed
        // comparison.
        try {
            resample_lanczos(source, width, height);
            QFAIL("the size was accepted");
        } catch (const ImagingError& error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
    }

    // Threads that cannot be started, for want of memory for their state,
    // leave their rows to the calling thread: whichever allocation runs out,
    // every row is done exactly once and the call returns.
    void every_row_is_done_when_threads_cannot_start() {
        // 12 rows in 4 bands; the calling thread takes one band itself and starts a thread for
        // each of the others.
        constexpr int ROWS = 12, WORKERS = 4;
        bool some_started_and_some_not = false;
        bool all_started = false;
        // Each run allows one more allocation before failure, 41 runs in all, so failure lands on
        // each allocation point in turn.
        for (long allowed = 0; allowed <= 40; ++allowed) {
            // One counter per row, atomic because bands run on several threads at once.
            std::array<std::atomic<int>, ROWS> visits{};
            std::atomic<int> bands_on_caller{0};
            const std::thread::id caller = std::this_thread::get_id();
            // Made before the allocations run out: it allocates itself.
            const std::function<void(int, int, int)> band = [&](int, int begin, int end) {
                for (int row = begin; row < end; ++row) ++visits[std::size_t(row)];
                if (std::this_thread::get_id() == caller) ++bands_on_caller;
            };
            // Counting starts only now, so the limit falls on `run_in_bands` and what it allocates
            // while starting threads.
            allocations_left = allowed;
            try {
                run_in_bands(ROWS, WORKERS, band);
            } catch (const std::bad_alloc&) {
                // The limit is lifted before QFAIL, whose message needs memory of its own.
                allocations_left = -1;
                QFAIL(qPrintable(QStringLiteral("out of memory after %1 allocations").arg(allowed)));
            }
            // Reset before the checks, whose failures would allocate too.
            allocations_left = -1;
            for (int row = 0; row < ROWS; ++row) QCOMPARE(visits[std::size_t(row)].load(), 1);
            // Each band run on the caller counts once. With all threads started, the caller runs
            // one band, so `started` is 3. With none, it runs all four and `started` is 0.
            const int started = WORKERS - bands_on_caller.load();
            // Records whether any run had one or two threads running when a start failed.
            some_started_and_some_not = some_started_and_some_not || (started > 0 && started < WORKERS - 1);
            // Overwritten on every run, so only the last, allowing 40 allocations, decides it.
            all_started = started == WORKERS - 1;
        }
        // The allocations covered both a start cut short after another
        // thread was running and, at the end, none failing at all.
        QVERIFY(some_started_and_some_not);
        QVERIFY(all_started);
    }

private:
    // `pixels` written as a file of `extension` and decoded again: the
    // image exactly as the program holds it after opening such a file.
    RasterImage decoded(const vips::VImage& pixels, VipsInterpretation interpretation, const QString& extension) {
        // The counter gives every fixture its own name, for example fixture-1.png, so no file is
        // overwritten within the run.
        const QString path = dir_.filePath(QStringLiteral("fixture-%1.%2").arg(++fixture_).arg(extension));
        // The interpretation is set on a copy before saving, so the writer stores the intended
        // kind, such as CMYK in TIFF.
        pixels.copy(vips::VImage::option()->set("interpretation", interpretation))
            .write_to_file(QFile::encodeName(path).constData());
        return decode_image(path);
    }

    // Holds every file the test writes; QTemporaryDir removes it when the test object is
    // destroyed.
    QTemporaryDir dir_;
    // Incremented before each use, so names start at 1.
    int fixture_ = 0;
};

// Builds the test runner around ResampleTest. The moc include below supplies the slots'
// meta-object code.
QTEST_MAIN(ResampleTest)
#include "test_resample.moc"
