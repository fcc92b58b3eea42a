#include "document/IconFrameSelection.h"

#include "imaging/IconFrames.h"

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

// The frames found so far: what the ranking looks at, and the copies to hand
// back. Kept side by side so the ranking stays a pure function of sizes.
struct FrameWalk {
    QList<FrameInfo> infos;
    std::vector<RasterImage> copies;

    void record(int number, IconFrames& frames) {
        // Copy before recording the size, so a failed copy leaves no
        // half-recorded frame behind.
        RasterImage copy = frames.copy();
        infos.append(FrameInfo{number, frames.size()});
        copies.push_back(std::move(copy));
    }

    void record(int number, const RasterImage& image) {
        infos.append(FrameInfo{number, QSize(image.width(), image.height())});
        copies.push_back(image);
    }
};

// Walks the frames of `path`, at most `limit` of them, calling
// `found(number, size)` for each. A file whose format no frame reader knows
// (a HEIF or JPEG XL picture named .ico, which the first decode read
// through libvips) is one picture: its first decode is its only frame.
// Throws when the file cannot be walked at all.
template <typename Found>
FrameWalk walk_frames(const QString& path, const RasterImage& decoded, int limit, Found found) {
    FrameWalk walk;
    std::optional<IconFrames> frames;
    try {
        frames.emplace(path);
    } catch (const UnknownFrameFormat&) {
        walk.record(0, decoded);
        found(0, walk.infos.last().size);
        return walk;
    }
    for (int n = 0; n < limit && seek_frame(*frames, n); ++n) {
        walk.record(n, *frames);
        found(n, frames->size());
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

std::int64_t pixel_count(const QSize& size) {
    return std::int64_t(size.width()) * size.height();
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

}  // namespace

int pick_ico_frame(const QList<FrameInfo>& frames) {
    return pick_best(frames, [](const FrameInfo& a, const FrameInfo& b) {
        const std::int64_t pa = pixel_count(a.size);
        const std::int64_t pb = pixel_count(b.size);
        if (pa != pb) return pa > pb;
        if (a.size.width() != b.size.width()) return a.size.width() > b.size.width();
        return a.size.height() > b.size.height();
    });
}

int pick_icns_frame(const QList<FrameInfo>& frames) {
    return pick_best(frames, [](const FrameInfo& a, const FrameInfo& b) {
        return icns_score(a.size) > icns_score(b.size);
    });
}

IconFrameChoice choose_ico_frame(const QString& path, const RasterImage& decoded, std::ostream& trace) {
    try {
        // An ICO lists every size it has, and users pick the file for its
        // largest one, so the whole file is walked.
        const FrameWalk walk = walk_frames(path, decoded, std::numeric_limits<int>::max(), [&](int, QSize size) {
            write_line(trace, "Found ICO size: " + size_text(size));
        });

        if (walk.infos.isEmpty()) {
            write_line(trace, "ICO loading - no additional sizes found, using default: " + image_size_text(decoded));
            return {decoded, frame_message(QStringLiteral("ICO loaded at %1x%2 (no multi-size data found)")
                                               .arg(decoded.width())
                                               .arg(decoded.height()))};
        }

        const int best = pick_ico_frame(walk.infos);
        const QSize size = walk.infos[best].size;
        write_line(trace, "Loaded ICO - using largest size: " + size_text(size));
        return {walk.copies[size_t(best)],
                frame_message(QStringLiteral("Loaded ICO - found %1 sizes, using largest: %2x%3")
                                  .arg(walk.infos.size())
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
        const FrameWalk walk = walk_frames(path, decoded, MAX_ICNS_FRAMES, [&](int n, QSize size) {
            write_line(trace, "  Frame " + std::to_string(n) + ": " + size_text(size));
        });

        if (walk.infos.isEmpty()) {
            write_line(trace, "Loaded ICNS at default size: " + image_size_text(decoded));
            return {decoded, frame_message(QStringLiteral("Loaded ICNS at %1x%2 (%3 default)")
                                               .arg(decoded.width())
                                               .arg(decoded.height())
                                               .arg(ICNS_LIBRARY))};
        }

        const int best = pick_icns_frame(walk.infos);
        const FrameInfo& chosen = walk.infos[best];
        const QSize size = chosen.size;
        write_line(trace, "Selected ICNS frame " + std::to_string(chosen.number) + " at " + size_text(size));
        const bool capped = size.width() > ICNS_DISPLAY_CAP || size.height() > ICNS_DISPLAY_CAP;
        return {walk.copies[size_t(best)],
                frame_message(QStringLiteral("Loaded ICNS - selected %1x%2 from %3 frames%4")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(walk.infos.size())
                                  .arg(capped ? QStringLiteral(" (display capped at 512px)") : QString()))};
    } catch (const std::exception& error) {
        write_line(trace, "ICNS frame selection failed: " + std::string(error.what()) + ", using default");
        return {decoded, frame_message(QStringLiteral("Loaded ICNS at %1x%2 (default)")
                                           .arg(decoded.width())
                                           .arg(decoded.height()))};
    }
}
