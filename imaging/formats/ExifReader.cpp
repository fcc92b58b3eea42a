/*
 * Turns an EXIF block into the shot metadata map. exif_shot_metadata loads the block once into
 * ExifEntries, a wrapper over libexif whose accessors check each entry's format, component count
 * and size before reading it. Small helpers then test the values (a real date and time, a UTC
 * offset that exists, coordinates within range, positive numbers) and insert only what passes, so
 * an absent or malformed entry simply leaves its key out of the map.
 */
#include "imaging/formats/ExifReader.h"

#include "imaging/PlainText.h"
#include "imaging/ShotMetadata.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>
#include <libexif/exif-data.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QByteArray EXIF_HEADER("Exif\0\0", 6);

constexpr quint32 SECONDS_PER_HOUR = 3600;
constexpr double MAX_LATITUDE = 90;
constexpr double MAX_LONGITUDE = 180;
constexpr int MAX_OFFSET_HOURS = 14;  // UTC-12:00 to UTC+14:00 are in use

// Built only by rationals, which rejects a zero denominator, so value() never divides by zero;
// 1/250 gives 0.004.
struct Rational {
    quint32 numerator;
    quint32 denominator;
    double value() const { return double(numerator) / denominator; }
};

// Lets unique_ptr drop libexif's reference to the loaded data.
struct ExifDataUnref {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// One loaded block, asked for its entries by IFD and tag. Every accessor
// checks the entry's type and length itself: a block may say anything.
class ExifEntries {
public:
    // If libexif cannot allocate, data_ stays null and find returns nothing for every query, so
    // each accessor yields nothing.
    explicit ExifEntries(const QByteArray& block) : data_(exif_data_new()) {
        if (!data_) return;
        // Left to itself, libexif "repairs" a block while loading it, adding
        // the entries the standard requires with made-up values; only what
        // the file records may be shown.
        exif_data_unset_option(data_.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
        // libexif reads only the APP1 form.
        const QByteArray payload = block.startsWith(EXIF_HEADER) ? block : EXIF_HEADER + block;
        exif_data_load_data(data_.get(), reinterpret_cast<const unsigned char*>(payload.constData()),
                            unsigned(payload.size()));
        // Every multi-byte value is read in this order, the one the block itself declares.
        order_ = exif_data_get_byte_order(data_.get());
    }

    // An ASCII entry up to its first NUL, made plain; none when empty.
    std::optional<QString> text(ExifIfd ifd, ExifTag tag) const {
        const ExifEntry* entry = find(ifd, tag, EXIF_FORMAT_ASCII);
        if (!entry) return std::nullopt;
        const char* chars = reinterpret_cast<const char*>(entry->data);
        // qstrnlen stops at the first NUL or after `components` bytes, so a string lacking its
        // terminator still ends inside the entry.
        const QString text = plain_text(QString::fromUtf8(chars, qstrnlen(chars, entry->components)));
        if (text.isEmpty()) return std::nullopt;
        return text;
    }

    // A RATIONAL (or non-negative SRATIONAL) entry of exactly `count`
    // components, none with a zero denominator.
    std::optional<std::vector<Rational>> rationals(ExifIfd ifd, ExifTag tag, unsigned long count) const {
        // RATIONAL is tried first, SRATIONAL second; a signed entry is accepted only when nothing
        // in it is negative.
        const ExifEntry* entry = find(ifd, tag, EXIF_FORMAT_RATIONAL);
        if (!entry) entry = find(ifd, tag, EXIF_FORMAT_SRATIONAL);
        // The count must match exactly: a GPS coordinate with two components or four is refused,
        // not cut or padded.
        if (!entry || entry->components != count) return std::nullopt;
        // One component's width, 8 bytes for both rational formats, gives each component's offset
        // below.
        const unsigned size = exif_format_get_size(entry->format);
        std::vector<Rational> values;
        for (unsigned long i = 0; i < count; ++i) {
            const unsigned char* at = entry->data + i * size;
            Rational value{};
            if (entry->format == EXIF_FORMAT_RATIONAL) {
                const ExifRational r = exif_get_rational(at, order_);
                value = {r.numerator, r.denominator};
            } else {
                const ExifSRational r = exif_get_srational(at, order_);
                // A single negative numerator or denominator rejects the whole entry.
                if (r.numerator < 0 || r.denominator < 0) return std::nullopt;
                value = {quint32(r.numerator), quint32(r.denominator)};
            }
            // A zero denominator anywhere rejects the whole entry.
            if (value.denominator == 0) return std::nullopt;
            values.push_back(value);
        }
        return values;
    }

    std::optional<Rational> rational(ExifIfd ifd, ExifTag tag) const {
        const auto values = rationals(ifd, tag, 1);
        if (!values) return std::nullopt;
        return values->front();
    }

    // The first component of a SHORT or LONG entry.
    std::optional<quint32> whole(ExifIfd ifd, ExifTag tag) const {
        // SHORT is looked up before LONG; only the first component is read.
        if (const ExifEntry* entry = find(ifd, tag, EXIF_FORMAT_SHORT)) return exif_get_short(entry->data, order_);
        if (const ExifEntry* entry = find(ifd, tag, EXIF_FORMAT_LONG)) return exif_get_long(entry->data, order_);
        return std::nullopt;
    }

private:
    // The format must match exactly, and the entry must have data and at least one component.
    const ExifEntry* find(ExifIfd ifd, ExifTag tag, ExifFormat format) const {
        if (!data_ || !data_->ifd[ifd]) return nullptr;
        const ExifEntry* entry = exif_content_get_entry(data_->ifd[ifd], tag);
        if (!entry || entry->format != format || !entry->data || entry->components == 0) return nullptr;
        // The entry's bytes must cover all its declared components: a RATIONAL claiming 3
        // components in 16 bytes gives 16 / 8 = 2 < 3 and is refused.
        if (entry->size / exif_format_get_size(format) < entry->components) return nullptr;
        return entry;
    }

    std::unique_ptr<ExifData, ExifDataUnref> data_;
    ExifByteOrder order_ = EXIF_BYTE_ORDER_MOTOROLA;
};

void insert_text(QVariantMap& metadata, const QString& key, const std::optional<QString>& text) {
    if (text) metadata.insert(key, *text);
}

void insert_positive(QVariantMap& metadata, const QString& key, const std::optional<Rational>& value) {
    // A zero numerator is left out, so 0/1 never appears as an F-number or focal length.
    if (value && value->numerator > 0) metadata.insert(key, value->value());
}

void insert_positive(QVariantMap& metadata, const QString& key, const std::optional<quint32>& value) {
    if (value && *value > 0) metadata.insert(key, qlonglong(*value));
}

// "2024:05:03 14:22:10" as "2024-05-03 14:22:10", when it is a real date
// and time; cameras without a clock fill the field with blanks or zeros.
std::optional<QString> date_time(const std::optional<QString>& recorded) {
    // Only the exact 19-character form "yyyy:MM:dd HH:mm:ss" with a space at index 10 is
    // considered; blanks fail here and zero dates fail the validity test below.
    if (!recorded || recorded->size() != 19 || recorded->at(10) != QLatin1Char(' ')) return std::nullopt;
    const QDate date = QDate::fromString(recorded->left(10), QStringLiteral("yyyy:MM:dd"));
    const QTime time = QTime::fromString(recorded->mid(11), QStringLiteral("HH:mm:ss"));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

// "+02:00", "-05:30": a UTC offset that exists.
std::optional<QString> utc_offset(const std::optional<QString>& recorded) {
    // A sign, two hour digits, and minutes from 00 to 59.
    static const QRegularExpression form(QStringLiteral("^[+-](\\d\\d):([0-5]\\d)$"));
    if (!recorded) return std::nullopt;
    const QRegularExpressionMatch match = form.match(*recorded);
    if (!match.hasMatch()) return std::nullopt;
    const quint32 seconds = match.captured(1).toUInt() * SECONDS_PER_HOUR + match.captured(2).toUInt() * 60;
    // The limit is weighed on the magnitude: "+14:00" is 50400 seconds and passes, "+14:30" is
    // 52200 and is left out.
    if (seconds > MAX_OFFSET_HOURS * SECONDS_PER_HOUR) return std::nullopt;
    return *recorded;
}

// The time taken, else the time the file was written, each with its own
// offset.
void insert_taken(QVariantMap& metadata, const ExifEntries& exif) {
    std::optional<QString> taken = date_time(exif.text(EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL));
    // The offset tag follows the time chosen: DateTimeOriginal pairs with OffsetTimeOriginal, the
    // IFD0 DateTime with OffsetTime; both offsets are looked up in the EXIF IFD.
    ExifTag offset_tag = EXIF_TAG_OFFSET_TIME_ORIGINAL;
    if (!taken) {
        taken = date_time(exif.text(EXIF_IFD_0, EXIF_TAG_DATE_TIME));
        offset_tag = EXIF_TAG_OFFSET_TIME;
    }
    // Without a usable time no offset is stored either.
    if (!taken) return;
    metadata.insert(shot::TAKEN, *taken);
    insert_text(metadata, shot::TAKEN_OFFSET, utc_offset(exif.text(EXIF_IFD_EXIF, offset_tag)));
}

// Degrees, minutes and seconds with their hemisphere letter, signed.
std::optional<double> coordinate(const ExifEntries& exif, ExifTag value_tag, ExifTag ref_tag, QChar positive,
                                 QChar negative, double limit) {
    const auto parts = exif.rationals(EXIF_IFD_GPS, value_tag, 3);
    const auto ref = exif.text(EXIF_IFD_GPS, ref_tag);
    // The reference must be one letter; lower case is accepted after folding to upper.
    if (!parts || !ref || ref->size() != 1) return std::nullopt;
    const QChar hemisphere = ref->at(0).toUpper();
    if (hemisphere != positive && hemisphere != negative) return std::nullopt;
    // Degrees + minutes / 60 + seconds / 3600: 48/1, 51/1, 2430/100 gives 48 + 0.85 + 0.00675 =
    // 48.85675.
    const double degrees = (*parts)[0].value() + (*parts)[1].value() / 60 + (*parts)[2].value() / SECONDS_PER_HOUR;
    if (degrees > limit) return std::nullopt;
    return hemisphere == negative ? -degrees : degrees;
}

void insert_position(QVariantMap& metadata, const ExifEntries& exif) {
    // libexif names the GPS tags as plain numbers: they reuse the numbers
    // of other IFDs' tags.
    const auto latitude = coordinate(exif, ExifTag(EXIF_TAG_GPS_LATITUDE), ExifTag(EXIF_TAG_GPS_LATITUDE_REF),
                                     QLatin1Char('N'), QLatin1Char('S'), MAX_LATITUDE);
    const auto longitude = coordinate(exif, ExifTag(EXIF_TAG_GPS_LONGITUDE), ExifTag(EXIF_TAG_GPS_LONGITUDE_REF),
                                      QLatin1Char('E'), QLatin1Char('W'), MAX_LONGITUDE);
    // A position is stored only when both coordinates are valid, never half of one.
    if (!latitude || !longitude) return;
    metadata.insert(shot::LATITUDE, *latitude);
    metadata.insert(shot::LONGITUDE, *longitude);
}

}  // namespace

QVariantMap exif_shot_metadata(const QByteArray& block) {
    QVariantMap metadata;
    // An empty block returns the empty map without calling libexif.
    if (block.isEmpty()) return metadata;
    const ExifEntries exif(block);
    insert_text(metadata, shot::CAMERA_MAKE, exif.text(EXIF_IFD_0, EXIF_TAG_MAKE));
    insert_text(metadata, shot::CAMERA_MODEL, exif.text(EXIF_IFD_0, EXIF_TAG_MODEL));
    insert_text(metadata, shot::LENS_MAKE, exif.text(EXIF_IFD_EXIF, EXIF_TAG_LENS_MAKE));
    insert_text(metadata, shot::LENS_MODEL, exif.text(EXIF_IFD_EXIF, EXIF_TAG_LENS_MODEL));
    insert_taken(metadata, exif);
    // The exposure stays a fraction, 1/250 stored as [1, 250], so its exact form is kept rather
    // than 0.004.
    if (const auto exposure = exif.rational(EXIF_IFD_EXIF, EXIF_TAG_EXPOSURE_TIME); exposure && exposure->numerator > 0) {
        metadata.insert(shot::EXPOSURE_TIME, QVariantList{qulonglong(exposure->numerator), qulonglong(exposure->denominator)});
    }
    insert_positive(metadata, shot::F_NUMBER, exif.rational(EXIF_IFD_EXIF, EXIF_TAG_FNUMBER));
    insert_positive(metadata, shot::ISO, exif.whole(EXIF_IFD_EXIF, EXIF_TAG_ISO_SPEED_RATINGS));
    insert_positive(metadata, shot::FOCAL_LENGTH, exif.rational(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH));
    insert_positive(metadata, shot::FOCAL_LENGTH_35MM, exif.whole(EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH_IN_35MM_FILM));
    insert_position(metadata, exif);
    return metadata;
}
