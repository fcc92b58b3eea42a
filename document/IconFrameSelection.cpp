#include "document/IconFrameSelection.h"

#include "imaging/IconFrames.h"
#include "imaging/ImageLimits.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int FRAME_MESSAGE_TIMEOUT_MS = 5000;

// Twenty frames cover every size an icon set defines; the bound keeps a
// hostile file from making us hold hundreds of frame copies.
constexpr int MAX_ICNS_FRAMES = 20;

// Anything wider or taller than this is shrunk on screen, which the user is
// told so that a 1024 icon does not look like a 512 one by mistake.
constexpr int ICNS_DISPLAY_CAP = 512;

// "(256, 256)": the way sizes appear in the console trace.
std::string size_text(const QSize& size) {
    return "(" + std::to_string(size.width()) + ", " + std::to_string(size.height()) + ")";
}

std::string image_size_text(const RasterImage& image) {
    return size_text(QSize(image.width(), image.height()));
}

void write_line(std::ostream& trace, const std::string& line) {
    trace << line << '\n';
    trace.flush();
}

StatusMessage frame_message(const QString& text) {
    return StatusMessage{text, FRAME_MESSAGE_TIMEOUT_MS};
}

// Every way a seek can go wrong, a thrown one included, just means there is
// no frame n: the walk ends there and keeps what it found.
bool seek_frame(IconFrames& frames, int number) {
    try {
        return frames.seek(number);
    } catch (const std::exception&) {
        return false;
    }
}

// What a walk keeps: how many frames it found and the best of them so far,
// with its copy. Only one copy is ever held, whatever the file lists.
struct FrameWalk {
    int found = 0;
    std::optional<FrameInfo> best;
    std::optional<RasterImage> best_copy;
    // The frame the walk stopped at because of MAX_WALK_PIXELS, if it did.
    std::optional<int> stopped_at;
};

// The most pixels one walk decodes, all frames together: room for the
// largest image the program opens and half as much again for the frames
// before it. A file whose frames keep growing would otherwise be decoded to
// the end, frame after frame, however many it lists.
constexpr std::int64_t MAX_WALK_PIXELS = MAX_IMAGE_PIXELS * 3 / 2;

// The trace line of a walk that MAX_WALK_PIXELS ended: the frames after it
// are not looked at, and the choice is among those found before.
std::string walk_stopped_text(const char* kind, int frame) {
    return std::string(kind) + " frame walk stopped at frame " + std::to_string(frame) + ": the frames hold more than " +
           std::to_string(MAX_WALK_PIXELS) + " pixels, choosing among those found so far";
}

std::int64_t pixel_count(const QSize& size) {
    return std::int64_t(size.width()) * size.height();
}

// Walks the frames of `path` in order, at most `limit` of them, calling
// `found(number, size)` for each, and keeps the first frame that no later
// one ranks above (`above(a, b)`: size a ranks above size b). A frame whose
// own header states a size that cannot rank above the best so far is not
// decoded at all. A file whose format no frame reader knows (a HEIF or JPEG
// XL picture named .ico, which the first decode read through libvips) is
// one picture: its first decode is its only frame. Throws when the file
// cannot be walked at all.
template <typename Above, typename Found>
FrameWalk walk_frames(const QString& path, const RasterImage& decoded, int limit, Above above, Found found) {
    FrameWalk walk;
    std::optional<IconFrames> frames;
    try {
        frames.emplace(path);
    } catch (const UnknownFrameFormat&) {
        walk.found = 1;
        walk.best = FrameInfo{0, QSize(decoded.width(), decoded.height())};
        walk.best_copy = decoded;
        found(0, walk.best->size);
        return walk;
    }
    std::int64_t decoded_pixels = 0;
    for (int n = 0; n < limit; ++n) {
        const std::optional<QSize> stored = frames->stored_size(n);
        if (stored && walk.best && !above(*stored, walk.best->size)) {
            ++walk.found;
            found(n, *stored);
            continue;
        }
        // A frame too large to open could not be decoded: the walk ends
        // there as on any frame that fails.
        if (stored && pixel_count(*stored) > MAX_IMAGE_PIXELS) break;
        // A frame of unknown size counts as one pixel until it is decoded.
        if (decoded_pixels + std::max<std::int64_t>(stored ? pixel_count(*stored) : 0, 1) > MAX_WALK_PIXELS) {
            walk.stopped_at = n;
            break;
        }
        // The open's first decode of an icon file is its first frame: that
        // one is taken as it is, not decoded a second time.
        std::optional<RasterImage> first = frames->copy_of_decoded(decoded, n);
        if (!first && !seek_frame(*frames, n)) break;
        const QSize size = first ? QSize(first->width(), first->height()) : frames->size();
        decoded_pixels += pixel_count(size);
        if (!walk.best || above(size, walk.best->size)) {
            // Copy before counting the frame, so a failed copy leaves no
            // half-recorded frame behind.
            walk.best_copy = first ? std::move(*first) : frames->copy();
            walk.best = FrameInfo{n, size};
        }
        ++walk.found;
        found(n, size);
    }
    return walk;
}

// Index of the best frame under `better(a, b)` ("a ranks above b"); among
// frames ranking equal the one that comes first in the file wins.
template <typename Better>
int pick_best(const QList<FrameInfo>& frames, Better better) {
    int best = -1;
    for (int i = 0; i < frames.size(); ++i) {
        if (best < 0 || better(frames[i], frames[best]) ||
            (!better(frames[best], frames[i]) && frames[i].number < frames[best].number)) {
            best = i;
        }
    }
    return best;
}

// 512 is the size icon sets are designed at; 1024 is usually the same
// artwork at twice the density and too large to show, so it comes almost
// last; other squares rank by size, and non-square members are oddities.
int icns_score(const QSize& size) {
    const int w = size.width();
    if (w != size.height()) return 0;
    switch (w) {
    case 1024: return 1;
    case 512: return 1000;
    case 256: return 900;
    case 128: return 800;
    default: return w;
    }
}

// ICO: most pixels, then widest, then tallest.
bool ico_ranks_above(const QSize& a, const QSize& b) {
    const std::int64_t pa = pixel_count(a);
    const std::int64_t pb = pixel_count(b);
    if (pa != pb) return pa > pb;
    if (a.width() != b.width()) return a.width() > b.width();
    return a.height() > b.height();
}

bool icns_ranks_above(const QSize& a, const QSize& b) { return icns_score(a) > icns_score(b); }

}  // namespace

int pick_ico_frame(const QList<FrameInfo>& frames) {
    return pick_best(frames, [](const FrameInfo& a, const FrameInfo& b) { return ico_ranks_above(a.size, b.size); });
}

int pick_icns_frame(const QList<FrameInfo>& frames) {
    return pick_best(frames, [](const FrameInfo& a, const FrameInfo& b) { return icns_ranks_above(a.size, b.size); });
}

IconFrameChoice choose_ico_frame(const QString& path, const RasterImage& decoded, std::ostream& trace) {
    try {
        // An ICO lists every size it has, and users pick the file for its
        // largest one, so the whole file is walked.
        const FrameWalk walk = walk_frames(path, decoded, std::numeric_limits<int>::max(), ico_ranks_above,
                                           [&](int, QSize size) { write_line(trace, "Found ICO size: " + size_text(size)); });
        if (walk.stopped_at) write_line(trace, walk_stopped_text("ICO", *walk.stopped_at));

        if (!walk.best) {
            write_line(trace, "ICO loading - no additional sizes found, using default: " + image_size_text(decoded));
            return {decoded, frame_message(QStringLiteral("ICO loaded at %1x%2 (no multi-size data found)")
                                               .arg(decoded.width())
                                               .arg(decoded.height()))};
        }

        const QSize size = walk.best->size;
        write_line(trace, "Loaded ICO - using largest size: " + size_text(size));
        return {*walk.best_copy, frame_message(QStringLiteral("Loaded ICO - found %1 sizes, using largest: %2x%3")
                                                   .arg(walk.found)
                                                   .arg(size.width())
                                                   .arg(size.height()))};
    } catch (const std::exception& error) {
        write_line(trace, "ICO multi-size loading failed: " + std::string(error.what()));
        write_line(trace, "Using default ICO size: " + image_size_text(decoded));
        return {decoded, std::nullopt};
    }
}

IconFrameChoice choose_icns_frame(const QString& path, const RasterImage& decoded, std::ostream& trace) {
    write_line(trace, "ICNS initial load: " + image_size_text(decoded));
    try {
        const FrameWalk walk =
            walk_frames(path, decoded, MAX_ICNS_FRAMES, icns_ranks_above, [&](int n, QSize size) {
                write_line(trace, "  Frame " + std::to_string(n) + ": " + size_text(size));
            });
        if (walk.stopped_at) write_line(trace, walk_stopped_text("ICNS", *walk.stopped_at));

        if (!walk.best) {
            write_line(trace, "Loaded ICNS at default size: " + image_size_text(decoded));
            return {decoded, frame_message(QStringLiteral("Loaded ICNS at %1x%2 (%3 default)")
                                               .arg(decoded.width())
                                               .arg(decoded.height())
                                               .arg(ICNS_LIBRARY))};
        }

        const FrameInfo& chosen = *walk.best;
        const QSize size = chosen.size;
        write_line(trace, "Selected ICNS frame " + std::to_string(chosen.number) + " at " + size_text(size));
        const bool capped = size.width() > ICNS_DISPLAY_CAP || size.height() > ICNS_DISPLAY_CAP;
        return {*walk.best_copy,
                frame_message(QStringLiteral("Loaded ICNS - selected %1x%2 from %3 frames%4")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(walk.found)
                                  .arg(capped ? QStringLiteral(" (display capped at 512px)") : QString()))};
    } catch (const std::exception& error) {
        write_line(trace, "ICNS frame selection failed: " + std::string(error.what()) + ", using default");
        return {decoded, frame_message(QStringLiteral("Loaded ICNS at %1x%2 (default)")
                                           .arg(decoded.width())
                                           .arg(decoded.height()))};
    }
}
