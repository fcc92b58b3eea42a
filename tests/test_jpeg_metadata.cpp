// The header fields a lossless JPEG transform rewrites in place: EXIF
// orientation, resolution and pixel dimensions, the thumbnail, XMP's
// orientation and the JFIF density, in both EXIF byte orders, read back by
// libvips (libexif) as any other program would read them.

#include "imaging/formats/JpegMetadataPatch.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/ExifBlock.h"
#include "support/Fixtures.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <vips/vips8>

namespace {

const QByteArray THUMBNAIL("\xFF\xD8THUMB\xFF\xD9", 9);

// A TIFF structure as a camera writes it: IFD0 (orientation 6,
// resolution 72 per centimetre, a link to the EXIF directory with the pixel
// dimensions 96 × 64) and IFD1 holding a thumbnail.
class TiffBuilder {
public:
    explicit TiffBuilder(bool little) : little_(little) {}

    QByteArray build() {
        bytes_ = little_ ? QByteArray("II") : QByteArray("MM");
        put16(42);
        put32(8);
        // IFD0 at 8: five entries, then rationals at 74 and 82.
        put16(5);
        entry(0x0112, 3, 1, 6);
        entry(0x011A, 5, 1, 74);
        entry(0x011B, 5, 1, 82);
        entry(0x0128, 3, 1, 3);  // centimetres
        entry(0x8769, 4, 1, 90);
        put32(120);  // IFD1
        put32(72), put32(1), put32(72), put32(1);
        // The EXIF directory at 90.
        put16(2);
        entry(0xA002, 3, 1, 96);
        entry(0xA003, 4, 1, 64);
        put32(0);
        // IFD1 at 120, its thumbnail at 150.
        put16(2);
        entry(0x0201, 4, 1, 150);
        entry(0x0202, 4, 1, quint32(THUMBNAIL.size()));
        put32(0);
        bytes_.append(THUMBNAIL);
        return bytes_;
    }

private:
    void put16(quint16 value) {
        char raw[2];
        little_ ? qToLittleEndian(value, raw) : qToBigEndian(value, raw);
        bytes_.append(raw, 2);
    }
    void put32(quint32 value) {
        char raw[4];
        little_ ? qToLittleEndian(value, raw) : qToBigEndian(value, raw);
        bytes_.append(raw, 4);
    }
    // A SHORT value sits in the first two of the four value bytes.
    void entry(quint16 tag, quint16 type, quint32 count, quint32 value) {
        put16(tag);
        put16(type);
        put32(count);
        if (type == 3) {
            put16(quint16(value));
            put16(0);
        } else {
            put32(value);
        }
    }
    bool little_;
    QByteArray bytes_;
};

QByteArray segment(quint8 marker, const QByteArray& payload) {
    QByteArray bytes("\xFF");
    bytes.append(char(marker));
    char length[2];
    qToBigEndian(quint16(payload.size() + 2), length);
    bytes.append(length, 2);
    return bytes + payload;
}

// A real small JPEG without JFIF or EXIF, given a camera's EXIF segment and
// an XMP packet that repeats the orientation.
QByteArray camera_file(const QString& dir, bool little) {
    const QString plain = dir + QStringLiteral("/plain.jpg");
    fixtures::write_vips(plain, 32, 24, 3, QStringLiteral("[Q=90]"), 0);
    QByteArray jpeg = fixtures::read_bytes(plain);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + TiffBuilder(little).build();
    const QByteArray xmp = QByteArray("http://ns.adobe.com/xap/1.0/\0", 29) +
                           "<x:xmpmeta><rdf:Description tiff:Orientation=\"6\"/></x:xmpmeta>";
    jpeg.insert(2, segment(0xE1, exif) + segment(0xE1, xmp));
    return jpeg;
}

QString field(const vips::VImage& image, const char* name) {
    return image.get_typeof(name) ? QString::fromUtf8(image.get_string(name)) : QString();
}

bool has_ifd1_fields(const vips::VImage& image) {
    gchar** names = vips_image_get_fields(image.get_image());
    bool found = false;
    for (gchar** name = names; *name; ++name) found = found || g_str_has_prefix(*name, "exif-ifd1-");
    g_strfreev(names);
    return found;
}

// The JFIF header's unit and densities; unit -1 without one.
struct Jfif {
    int unit = -1, x = 0, y = 0;
};
Jfif jfif_of(const QByteArray& jpeg) {
    const qsizetype at = jpeg.indexOf(QByteArray("JFIF\0", 5));
    if (at < 0 || at + 12 > jpeg.size()) return {};
    const auto* bytes = reinterpret_cast<const uchar*>(jpeg.constData() + at);
    return {bytes[7], qFromBigEndian<quint16>(bytes + 8), qFromBigEndian<quint16>(bytes + 10)};
}

}  // namespace

class JpegMetadataTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        ensure_vips_started();
    }

    // Readers differ in which of several entries they believe and which
    // types they take: every one is set upright, the other fields kept.
    void every_orientation_entry_is_set_upright_data() {
        QTest::addColumn<QList<exif::Entry>>("entries");
        QTest::addColumn<bool>("little");
        const auto orientation = [](quint16 type, qint32 value) {
            return exif::integer(exif::Ifd::Main, exif::ORIENTATION, type, value);
        };
        const QList<std::pair<const char*, QList<exif::Entry>>> lists{
            {"1 then 3", {orientation(exif::SHORT, 1), orientation(exif::SHORT, 3)}},
            {"6 then 1", {orientation(exif::SHORT, 6), orientation(exif::SHORT, 1)}},
            {"LONG", {orientation(exif::LONG, 2)}},
            {"SSHORT", {orientation(exif::SSHORT, 7)}},
            {"BYTE", {orientation(exif::BYTE, 5)}},
            {"SLONG", {orientation(exif::SLONG, 8)}},
            {"every type", {orientation(exif::BYTE, 3), orientation(exif::SHORT, 6), orientation(exif::LONG, 8),
                            orientation(exif::SSHORT, 2), orientation(exif::SLONG, 4)}},
        };
        for (const auto& [name, entries] : lists) {
            QTest::addRow("%s, II", name) << entries << true;
            QTest::addRow("%s, MM", name) << entries << false;
        }
    }
    void every_orientation_entry_is_set_upright() {
        QFETCH(QList<exif::Entry>, entries);
        QFETCH(bool, little);
        QList<exif::Entry> all = entries;
        all.append(exif::ascii(exif::Ifd::Main, 0x010F, "Maker"));
        QByteArray jpeg = exif::jpeg_with(exif::block(all, little), 32, 16);
        QCOMPARE(exif::orientation_entries(jpeg).size(), entries.size());
        patch_jpeg_metadata(jpeg, JpegMetadataUpdate{QSize(32, 16), std::nullopt, false});
        QCOMPARE(exif::orientation_entries(jpeg), QList<qint64>(entries.size(), 1));
        const vips::VImage image = vips::VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "");
        QCOMPARE(vips_image_get_orientation(image.get_image()), 1);
        QVERIFY(field(image, "exif-ifd0-Make").startsWith(QLatin1String("Maker")));
    }

    void fields_are_rewritten_data() {
        QTest::addColumn<bool>("little");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("geometry_changed");
        QTest::newRow("turned, Intel") << true << QSize(64, 96) << true;
        QTest::newRow("turned, Motorola") << false << QSize(64, 96) << true;
        QTest::newRow("only new DPI") << true << QSize(96, 64) << false;
        QTest::newRow("width beyond a SHORT") << false << QSize(70000, 48) << true;
    }
    void fields_are_rewritten() {
        QFETCH(bool, little);
        QFETCH(QSize, size);
        QFETCH(bool, geometry_changed);

        QByteArray jpeg = camera_file(dir_.path(), little);
        const qsizetype before = jpeg.size();
        patch_jpeg_metadata(jpeg, JpegMetadataUpdate{size, Resolution{300, 150}, geometry_changed});

        // Only the JFIF header is added; everything else changed in place.
        QCOMPARE(jpeg.size(), before + 18);
        const Jfif jfif = jfif_of(jpeg);
        QCOMPARE(jfif.unit, 1);
        QCOMPARE(jfif.x, 300);
        QCOMPARE(jfif.y, 150);
        QCOMPARE(exif::orientation_entries(jpeg), QList<qint64>{1});
        QVERIFY(jpeg.contains("tiff:Orientation=\"1\""));

        const vips::VImage image = vips::VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "");
        QCOMPARE(vips_image_get_orientation(image.get_image()), 1);
        QCOMPARE(std::lround(image.xres() * 25.4), 300L);
        QCOMPARE(std::lround(image.yres() * 25.4), 150L);
        QVERIFY(field(image, "exif-ifd0-ResolutionUnit").startsWith(QLatin1String("2 (Inch")));
        QVERIFY2(field(image, "exif-ifd2-PixelXDimension").startsWith(QString::number(size.width()) + ' '),
                 qPrintable(field(image, "exif-ifd2-PixelXDimension")));
        QVERIFY(field(image, "exif-ifd2-PixelYDimension").startsWith(QString::number(size.height()) + ' '));
        QCOMPARE(has_ifd1_fields(image), !geometry_changed);
        QCOMPARE(jpeg.contains("THUMB"), !geometry_changed);
    }

    void without_a_resolution_the_density_stays_data() {
        QTest::addColumn<bool>("little");
        QTest::newRow("Intel byte order") << true;
        QTest::newRow("Motorola byte order") << false;
    }
    void without_a_resolution_the_density_stays() {
        QFETCH(bool, little);
        QByteArray jpeg = camera_file(dir_.path(), little);
        patch_jpeg_metadata(jpeg, JpegMetadataUpdate{QSize(96, 64), std::nullopt, false});
        QCOMPARE(jfif_of(jpeg).unit, -1);
        const vips::VImage image = vips::VImage::new_from_buffer(jpeg.constData(), size_t(jpeg.size()), "");
        QVERIFY(field(image, "exif-ifd0-ResolutionUnit").startsWith(QLatin1String("3 (Centimeter")));
        QCOMPARE(vips_image_get_orientation(image.get_image()), 1);
    }

    // Damaged headers are left as they are, never read or written beyond
    // their segment.
    void damaged_headers_are_left_alone_data() {
        QTest::addColumn<int>("cut");  // bytes of the EXIF segment kept
        QTest::newRow("directory cut short") << 40;
        QTest::newRow("TIFF header only") << 14;
    }
    void damaged_headers_are_left_alone() {
        QFETCH(int, cut);
        const QByteArray exif = (QByteArray("Exif\0\0", 6) + TiffBuilder(true).build()).left(cut);
        QByteArray jpeg = QByteArray("\xFF\xD8", 2) + segment(0xE1, exif) + QByteArray("\xFF\xD9", 2);
        const QByteArray before = jpeg;
        patch_jpeg_metadata(jpeg, JpegMetadataUpdate{QSize(1, 1), std::nullopt, true});
        QCOMPARE(jpeg, before);
    }

private:
    QTemporaryDir dir_;
};

QTEST_MAIN(JpegMetadataTest)
#include "test_jpeg_metadata.moc"
