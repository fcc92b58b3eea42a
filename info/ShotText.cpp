/*
 * Reads the shot entries out of an image's metadata map and formats them as information rows. Each
 * reader in the anonymous namespace takes the map and returns nothing when its entries are missing
 * or unusable; otherwise it hands the values to one of the public formatters. shot_rows walks a
 * fixed table of key and reader pairs and keeps only the rows that produced text, passing each
 * value through plain_text. The formatters can also be called directly with raw values.
 */
#include "info/ShotText.h"

#include "imaging/PlainText.h"
#include "imaging/ShotMetadata.h"

#include <cmath>
#include <numeric>

namespace {

// One decimal, a trailing ".0" dropped: 5.6 -> "5.6", 8 -> "8".
QString one_decimal(double value) {
    // Rounding happens before the check, so 5.96 becomes "6.0" and then "6".
    QString text = QString::number(value, 'f', 1);
    if (text.endsWith(QLatin1String(".0"))) text.chop(2);
    return text;
}

QString text_of(const QVariantMap& metadata, const QString& key) { return metadata.value(key).toString(); }

std::optional<double> positive_real(const QVariantMap& metadata, const QString& key) {
    // A missing or unconvertible entry leaves ok false. Zero, negatives and NaN fail value > 0,
    // and infinity fails isfinite, so only finite positive numbers get through.
    bool ok = false;
    const double value = metadata.value(key).toDouble(&ok);
    if (!ok || !(value > 0) || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<qlonglong> positive_whole(const QVariantMap& metadata, const QString& key) {
    bool ok = false;
    // Zero is refused along with negatives, so an ISO of 0 produces no row.
    const qlonglong value = metadata.value(key).toLongLong(&ok);
    if (!ok || value <= 0) return std::nullopt;
    return value;
}

std::optional<QString> camera(const QVariantMap& metadata) {
    // A make alone or a model alone is enough; the row is dropped only when both are empty.
    const QString text = maker_and_model_text(text_of(metadata, shot::CAMERA_MAKE), text_of(metadata, shot::CAMERA_MODEL));
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// A lens is named by its model; the make only adds to it.
std::optional<QString> lens(const QVariantMap& metadata) {
    const QString model = text_of(metadata, shot::LENS_MODEL);
    if (model.isEmpty()) return std::nullopt;
    return maker_and_model_text(text_of(metadata, shot::LENS_MAKE), model);
}

std::optional<QString> taken(const QVariantMap& metadata) {
    const QString taken = text_of(metadata, shot::TAKEN);
    if (taken.isEmpty()) return std::nullopt;
    const QString offset = text_of(metadata, shot::TAKEN_OFFSET);
    return offset.isEmpty() ? taken : taken + QLatin1Char(' ') + offset;
}

std::optional<QString> exposure(const QVariantMap& metadata) {
    // The exposure time is stored as a two-element list of numerator and denominator, and any
    // other shape gives no row. An element that does not convert reads as 0, which exposure_text
    // refuses.
    const QVariantList fraction = metadata.value(shot::EXPOSURE_TIME).toList();
    if (fraction.size() != 2) return std::nullopt;
    return exposure_text(fraction[0].toULongLong(), fraction[1].toULongLong());
}

std::optional<QString> aperture(const QVariantMap& metadata) {
    const auto f_number = positive_real(metadata, shot::F_NUMBER);
    if (!f_number) return std::nullopt;
    return aperture_text(*f_number);
}

std::optional<QString> iso(const QVariantMap& metadata) {
    const auto speed = positive_whole(metadata, shot::ISO);
    if (!speed) return std::nullopt;
    return QString::number(*speed);
}

std::optional<QString> focal_length(const QVariantMap& metadata) {
    const auto millimetres = positive_real(metadata, shot::FOCAL_LENGTH);
    if (!millimetres) return std::nullopt;
    return focal_length_text(*millimetres, positive_whole(metadata, shot::FOCAL_LENGTH_35MM));
}

std::optional<QString> position(const QVariantMap& metadata) {
    // Presence is checked with contains rather than positive_real, because zero and negative
    // coordinates are valid positions.
    if (!metadata.contains(shot::LATITUDE) || !metadata.contains(shot::LONGITUDE)) return std::nullopt;
    return position_text(metadata.value(shot::LATITUDE).toDouble(), metadata.value(shot::LONGITUDE).toDouble());
}

std::optional<QString> color_profile(const QVariantMap& metadata) {
    const QString description = text_of(metadata, shot::COLOR_PROFILE);
    if (description.isEmpty()) return std::nullopt;
    return description;
}

// The make's first word ("NIKON" of "NIKON CORPORATION") begins the model
// as a word of its own.
bool model_names_maker(const QString& make, const QString& model) {
    // SectionSkipEmpty passes over leading and repeated spaces, so a make of " Canon Inc." still
    // yields "Canon".
    const QString maker = make.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    if (maker.isEmpty() || !model.startsWith(maker, Qt::CaseInsensitive)) return false;
    // The character after the maker must not be a letter or digit. With make "Pen" and model
    // "Pentax K-1", the match is followed by "t", so the result is "Pen Pentax K-1".
    return model.size() == maker.size() || !model.at(maker.size()).isLetterOrNumber();
}

}  // namespace

QString maker_and_model_text(const QString& make, const QString& model) {
    if (model.isEmpty()) return make;
    if (make.isEmpty() || model_names_maker(make, model)) return model;
    return make + QLatin1Char(' ') + model;
}

std::optional<QString> exposure_text(quint64 numerator, quint64 denominator) {
    // A zero numerator is refused as well as a zero denominator, so a zero-length exposure shows
    // no row.
    if (numerator == 0 || denominator == 0) return std::nullopt;
    // From one second on the value is given in decimal seconds: 25/10 gives "2.5 s" and 300/10
    // gives "30 s".
    if (numerator >= denominator) return one_decimal(double(numerator) / double(denominator)) + QStringLiteral(" s");
    // Shorter times are reduced by their greatest common divisor: 10/2500 has a divisor of 10 and
    // gives "1/250 s".
    const quint64 divisor = std::gcd(numerator, denominator);
    return QStringLiteral("%1/%2 s").arg(numerator / divisor).arg(denominator / divisor);
}

QString aperture_text(double f_number) { return QStringLiteral("f/") + one_decimal(f_number); }

QString focal_length_text(double millimetres, std::optional<qlonglong> in_35mm_film) {
    QString text = one_decimal(millimetres) + QStringLiteral(" mm");
    if (in_35mm_film) text += QStringLiteral(" (%1 mm in 35 mm film)").arg(*in_35mm_film);
    return text;
}

QString position_text(double latitude, double longitude) {
    // Each coordinate is written as its absolute value followed by a letter. Exactly 0 is not
    // below zero, so it reads as N or E.
    return QStringLiteral("%1° %2, %3° %4")
        .arg(QString::number(std::abs(latitude), 'f', 6), latitude < 0 ? QStringLiteral("S") : QStringLiteral("N"),
             QString::number(std::abs(longitude), 'f', 6), longitude < 0 ? QStringLiteral("W") : QStringLiteral("E"));
}

QList<InfoRow> shot_rows(const QVariantMap& metadata) {
    using Reader = std::optional<QString> (*)(const QVariantMap&);
    // Built once and shared; the order of this table is the order of the rows.
    static const QList<std::pair<QString, Reader>> ROWS = {
        {QStringLiteral("Camera:"), camera},
        {QStringLiteral("Lens:"), lens},
        {QStringLiteral("Taken:"), taken},
        {QStringLiteral("Exposure:"), exposure},
        {QStringLiteral("Aperture:"), aperture},
        {QStringLiteral("ISO:"), iso},
        {QStringLiteral("Focal Length:"), focal_length},
        {QStringLiteral("GPS:"), position},
        {QStringLiteral("Color Profile:"), color_profile},
    };
    QList<InfoRow> rows;
    for (const auto& [key, read] : ROWS) {
        if (const std::optional<QString> value = read(metadata)) rows.append({key, plain_text(*value)});
    }
    return rows;
}
