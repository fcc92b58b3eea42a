#pragma once

#include "imaging/RasterImage.h"

#include <QString>
#include <QVariantMap>

// What a photo records about how it was taken, and the name of its colour
// profile: metadata entries read once when the file is decoded. Each entry
// is present only when the file records it in a form that can be shown
// truthfully; a malformed value (a zero denominator, an impossible date, a
// position with the wrong number of parts) is left out.
namespace shot {

// Texts, as recorded (made plain: see PlainText.h).
inline const QString CAMERA_MAKE = QStringLiteral("camera_make");
inline const QString CAMERA_MODEL = QStringLiteral("camera_model");
inline const QString LENS_MAKE = QStringLiteral("lens_make");
inline const QString LENS_MODEL = QStringLiteral("lens_model");
// "2024-05-03 14:22:10": when the picture was taken, else when the file was
// last written, on the camera's clock.
inline const QString TAKEN = QStringLiteral("taken");
// "+02:00": that clock's offset from UTC, when recorded beside the time.
inline const QString TAKEN_OFFSET = QStringLiteral("taken_offset");
// A QVariantList {numerator, denominator} of seconds, as recorded (not
// reduced); the denominator is never 0.
inline const QString EXPOSURE_TIME = QStringLiteral("exposure_time");
// Reals, above 0.
inline const QString F_NUMBER = QStringLiteral("f_number");
inline const QString FOCAL_LENGTH = QStringLiteral("focal_length");  // mm
// Whole numbers, above 0.
inline const QString ISO = QStringLiteral("iso");
inline const QString FOCAL_LENGTH_35MM = QStringLiteral("focal_length_35mm");  // mm
// Degrees, north and east positive; both or neither.
inline const QString LATITUDE = QStringLiteral("latitude");
inline const QString LONGITUDE = QStringLiteral("longitude");
// The embedded ICC profile's description.
inline const QString COLOR_PROFILE = QStringLiteral("color_profile");

}  // namespace shot

// The entries above for a decoded image, from the EXIF block and the ICC
// profile that came with its pixels, whichever decoder produced them.
// Reading never fails: what cannot be read is left out.
QVariantMap shot_metadata(const RasterImage& image);
