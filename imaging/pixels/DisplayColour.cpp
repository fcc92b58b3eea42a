/*
 * Holds one process-wide display colour setting behind a mutex; readers get a copy and writers
 * replace it whole. It also decides whether a monitor profile is usable (an RGB profile that lcms2
 * can reach from sRGB) and names it, falling back to sRGB.
 */
#include "imaging/DisplayColour.h"

#include "imaging/formats/IccDescription.h"

#include <lcms2.h>

#include <memory>
#include <mutex>

namespace {

std::mutex& colour_mutex() {
    // Function-local statics are built on first use, so the mutex and the setting exist before any
    // caller reaches them.
    static std::mutex mutex;
    return mutex;
}

DisplayColour& current() {
    static DisplayColour colour;
    return colour;
}

}  // namespace

DisplayColour display_colour() {
    std::lock_guard<std::mutex> lock(colour_mutex());
    // A copy is returned, so the caller never holds the lock or sees a later change.
    return current();
}

void set_display_colour(const DisplayColour& colour) {
    std::lock_guard<std::mutex> lock(colour_mutex());
    current() = colour;
}

// The managed flag is kept, and the empty profile leaves sRGB as the target.
DisplayColour standard_output_colour() { return DisplayColour{display_colour().managed, {}}; }

QString display_profile_description(const QByteArray& profile) {
    if (usable_display_profile(profile)) {
        if (const auto description = icc_description(profile)) return *description;
    }
    // This is the name used for an unusable profile, or for one without a readable description.
    return QStringLiteral("sRGB IEC61966-2.1");
}

bool usable_display_profile(const QByteArray& profile) {
    if (profile.isEmpty()) return false;
    // The deleter closes the profile on every early return below.
    const auto close = [](void* handle) {
        if (handle) cmsCloseProfile(handle);
    };
    const std::unique_ptr<void, decltype(close)> monitor(
        cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())), close);
    if (!monitor) return false;
    if (cmsGetColorSpace(monitor.get()) != cmsSigRgbData) return false;
    const std::unique_ptr<void, decltype(close)> srgb(cmsCreate_sRGBProfile(), close);
    // A test transform from sRGB to the monitor, with the same intent and flags that display
    // drawing uses, is deleted at once; only whether it can be built matters.
    void* transform = cmsCreateTransform(srgb.get(), TYPE_RGB_8, monitor.get(), TYPE_RGB_8,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (!transform) return false;
    cmsDeleteTransform(transform);
    return true;
}
