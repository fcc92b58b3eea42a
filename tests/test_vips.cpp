// The libvips plumbing: what the libraries say about a file, cut down to
// plain words, and one decode's error never reaching the next.

#include "imaging/ImageDecoder.h"
#include "imaging/ImagingError.h"
#include "imaging/vips/DecodeFailure.h"
#include "imaging/vips/VipsCall.h"
#include "support/Fixtures.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

class VipsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // The libraries' words about a file, as the user reads them.
    void decode_failures_in_plain_words_data() {
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("expected");
        QTest::newRow("libtiff names the path") << "/tmp/some folder/x.tif: bad seek to 294; another problem"
                                                << "the file is damaged or incomplete (bad seek to 294)";
        QTest::newRow("libtiff, required tag")
            << "TIFFReadDirectory: x.tif: Required field 262 missing"
            << "the file is damaged or incomplete (TIFFReadDirectory: Required field 262 missing)";
        QTest::newRow("libtiff, strip cut short")
            << "x.tif: Read error on strip 0; got 2 bytes, expected 4"
            << "the file ends before the picture does (Read error on strip 0)";
        QTest::newRow("samples") << "samples out of range"
                                 << "unsupported sample format (samples out of range)";
        QTest::newRow("OpenJPEG geometry") << "components differ in geometry"
                                           << "the file is damaged or incomplete (components differ in geometry)";
        QTest::newRow("Qt") << "Unable to read image data" << "the file is damaged or incomplete (Unable to read image data)";
        QTest::newRow("libjpeg") << "Premature end of JPEG file" << "the file ends before the picture does (Premature end of JPEG file)";
        QTest::newRow("two sentences") << "Not a JPEG file. Starts with 0x00 0x01. More"
                                       << "the file is damaged or incomplete (Not a JPEG file)";
        QTest::newRow("nothing said") << "" << "the file is damaged or incomplete";
        QTest::newRow("only the path") << "/tmp/some folder/x.tif: " << "the file is damaged or incomplete";
        QTest::newRow("the name alone stays") << "cannot read x.tif" << "the file is damaged or incomplete (cannot read x.tif)";
    }

    void decode_failures_in_plain_words() {
        QFETCH(QString, detail);
        QFETCH(QString, expected);
        QCOMPARE(plain_decode_failure(detail, QStringLiteral("/tmp/some folder/x.tif")), expected);
    }

    void long_library_messages_are_cut_to_their_first_sentences() {
        QStringList lines;
        for (int tag = 0; tag < 40; ++tag) {
            lines << QStringLiteral("tiff2vips: TIFFFetchNormalTag: custom tag %1 is not read from file").arg(tag);
        }
        lines << QStringLiteral("tiff2vips: TIFFFetchNormalTag: custom tag 0 is not read from file");
        QCOMPARE(clean_vips_message(lines.join(QLatin1Char('\n'))),
                 QStringLiteral("TIFFFetchNormalTag: custom tag 0 is not read from file; "
                                "TIFFFetchNormalTag: custom tag 1 is not read from file; "
                                "TIFFFetchNormalTag: custom tag 2 is not read from file; and 37 more"));
        QCOMPARE(clean_vips_message(QStringLiteral("pngload: IHDR: CRC error\nVipsForeignLoad: IHDR: CRC error\n")),
                 QStringLiteral("IHDR: CRC error"));
    }

    void one_error_never_leaks_into_the_next() {
        fixtures::write_vips(dir_.filePath("leak.png"), 200, 200, 3);
        const QByteArray png = fixtures::read_bytes(dir_.filePath("leak.png"));
        fixtures::write_bytes(dir_.filePath("leak-cut.png"), png.left(png.size() / 3));
        QString first;
        try {
            decode_image(dir_.filePath("leak-cut.png"));
        } catch (const ImagingError& error) {
            first = error.message();
        }
        QVERIFY(!first.isEmpty());
        fixtures::write_bytes(dir_.filePath("leak.txt"), QByteArray("text"));
        try {
            decode_image(dir_.filePath("leak.txt"));
            QFAIL("text decoded");
        } catch (const ImagingError& error) {
            QVERIFY2(!error.message().contains(first), qPrintable(error.message()));
        }
        // A good file after failures still decodes.
        QCOMPARE(decode_image(dir_.filePath("leak.png")).width(), 200);
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(VipsTest)
#include "test_vips.moc"
