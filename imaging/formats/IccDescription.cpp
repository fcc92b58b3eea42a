#include "imaging/formats/IccDescription.h"

#include "imaging/PlainText.h"

#include <lcms2.h>
#include <memory>
#include <vector>

namespace {

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};

}  // namespace

std::optional<QString> icc_description(const QByteArray& profile) {
    if (profile.isEmpty()) return std::nullopt;
    const std::unique_ptr<void, ProfileClose> opened(
        cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size())));
    if (!opened) return std::nullopt;
    // Both the version 2 "desc" and the version 4 multi-language tag come
    // back through this one call; the first asks for the size in bytes.
    const cmsUInt32Number bytes = cmsGetProfileInfo(opened.get(), cmsInfoDescription, "en", "US", nullptr, 0);
    if (bytes < sizeof(wchar_t)) return std::nullopt;
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    cmsGetProfileInfo(opened.get(), cmsInfoDescription, "en", "US", text.data(), bytes);
    const QString description = plain_text(QString::fromWCharArray(text.data()));
    if (description.isEmpty()) return std::nullopt;
    return description;
}
