#pragma once

#include "info/InfoRow.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// The texts of the rows that say how a photo was taken and which colour
// profile it carries, from the image's shot entries (imaging/ShotMetadata.h).

// The model, prefixed by the make unless the model already starts with the
// make's name: ("Canon", "Canon EOS 5D Mark IV") -> "Canon EOS 5D Mark IV",
// ("NIKON CORPORATION", "NIKON D850") -> "NIKON D850", ("SONY", "ILCE-7M3")
// -> "SONY ILCE-7M3". Either may be empty.
QString maker_and_model_text(const QString& make, const QString& model);

// Below one second the reduced fraction, "1/250 s"; from one second on the
// seconds with one decimal, a trailing ".0" dropped: "2.5 s", "30 s". None
// for a zero denominator.
std::optional<QString> exposure_text(quint64 numerator, quint64 denominator);

// "f/5.6", "f/8": one decimal, a trailing ".0" dropped.
QString aperture_text(double f_number);

// "50 mm", "4.2 mm", with the 35 mm film equivalent when known:
// "50 mm (75 mm in 35 mm film)".
QString focal_length_text(double millimetres, std::optional<qlonglong> in_35mm_film);

// "48.858400° N, 2.294500° W": six decimals, the hemisphere by the sign.
QString position_text(double latitude, double longitude);

// The rows "Camera:", "Lens:", "Taken:", "Exposure:", "Aperture:", "ISO:",
// "Focal Length:", "GPS:" and "Color Profile:", in that order, each only
// when `metadata` has what it shows.
QList<InfoRow> shot_rows(const QVariantMap& metadata);
