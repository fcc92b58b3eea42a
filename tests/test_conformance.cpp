// Public conformance images: every valid file decodes, every invalid one is
// refused, and nothing crashes or hangs. Skips when the corpus is absent.

#include "document/IconFrameSelection.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImagingError.h"
#include "imaging/vips/ImageInspection.h"
#include "support/Corpus.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>
#include <sstream>

namespace {

// Files the libraries on this platform cannot handle as their suite
// expects, with the reason. Valid files that do not decode:
const QSet<QString> KNOWN_UNREADABLE = {
    // 12-bit JPEG: Debian's libjpeg-turbo is built for 8-bit samples only.
    "jpeg/libjpeg-turbo/monkey12.jpg",
    // Ultra HDR: libjpeg reports the primary image as ending early, and a
    // truncated JPEG is refused rather than shown half grey.
    "jpeg/pillow/ultrahdr.jpg",
    // An ICO entry whose PNG-less bitmap is taller than its directory says;
    // Qt's ICO reader refuses it.
    "ico/hopper_unexpected.ico",
    // 1-bit cursors with a mask only: Qt's ICO reader does not take them.
    "ico/mask_1.cur",
    "ico/mask_L.cur",
    // Zero-sized GIF frames and GIFs without image data: libnsgif finds no
    // frame to show.
    "gif/gif-test-suite/image-zero-height.gif",
    "gif/gif-test-suite/image-zero-size.gif",
    "gif/gif-test-suite/image-zero-width.gif",
    "gif/gif-test-suite/no-data.gif",
    // TIFF layouts libtiff or libvips do not support: old-style JPEG with
    // subsampling, tiled separate planes,
    // 12-bit samples, fax strips libtiff rejects as damaged, and files
    // missing required tags or strip sizes.
    "tiff/libtiff/ojpeg_chewey_subsamp21_multi_strip.tiff",
    "tiff/libtiff/ojpeg_single_strip_no_rowsperstrip.tiff",
    "tiff/libtiff/ojpeg_zackthecat_subsamp22_single_strip.tiff",
    "tiff/libtiff/testfax3_bug54_1dnoEOL.tif",
    "tiff/libtiff/testfax3_bug_513.tiff",
    "tiff/pillow/10ct_32bit_128.tiff",
    "tiff/pillow/12bit.cropped.tif",
    "tiff/pillow/separate_planar_extra_samples.tiff",
    "tiff/pillow/tiff_tiled_planar_16bit_RGB.tiff",
};

// Invalid files that still decode: libnsgif is lenient with out-of-range
// colour indexes and plain-text extensions, and shows what it can.
// (Bad LZW codes, by contrast, are refused.)
const QSet<QString> KNOWN_ACCEPTED = {
    "gif/gif-test-suite/invalid-colors.gif",
    "gif/gif-test-suite/plain-text.gif",
};

// A guard against hangs, far above what any corpus file needs.
constexpr qint64 PER_FILE_LIMIT_MS = 20000;

// Decodes as Open does, icon frame walk included.
void open_like_the_program(const QString& path) {
    RasterImage image = decode_image(path);
    std::ostringstream trace;
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".ico")) || lower.endsWith(QLatin1String(".cur"))) {
        image = choose_ico_frame(path, image, trace).image;
    } else if (lower.endsWith(QLatin1String(".icns"))) {
        image = choose_icns_frame(path, image, trace).image;
    }
    if (image.width() <= 0 || image.height() <= 0) throw ImagingError(QStringLiteral("empty image"));
}

// What one decode gave: the image (mode, size, format and a digest of every
// sample) or the error text.
QString decode_outcome(const QString& path) {
    try {
        const RasterImage image = decode_image(path);
        const std::vector<double> samples = pixel_samples(image);
        const QByteArray digest = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char*>(samples.data()), qsizetype(samples.size() * sizeof(double))),
            QCryptographicHash::Sha256);
        return QStringLiteral("%1 %2x%3 %4 %5")
            .arg(image.mode())
            .arg(image.width())
            .arg(image.height())
            .arg(image.format().value_or(QStringLiteral("-")), QString::fromLatin1(digest.toHex()));
    } catch (const std::exception& failure) {
        return QStringLiteral("error: ") + QString::fromUtf8(failure.what());
    }
}

constexpr int DECODE_TRIES = 5;

}  // namespace

class ConformanceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Damaged PNG, GIF, TIFF and JPEG files: every refusal says why, never
    // just that something failed.
    void damaged_files_are_refused_with_a_cause_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("cause");  // a part of the message, where known
        const QString root = QStringLiteral(QUORVANE_CORPUS_DIR);
        if (!QFile::exists(root + QStringLiteral("/INDEX.tsv"))) QSKIP("conformance corpus not present");
        const QHash<QString, QString> known_causes = {
            {"png/xd0n2c08.png", "Invalid bit depth in IHDR"},
            {"png/xd9n2c08.png", "Invalid bit depth in IHDR"},
            {"png/xc1n0g08.png", "Invalid color type in IHDR"},
            {"png/xcsn0g01.png", "IDAT: CRC error"},
            {"png/xhdn0g08.png", "IHDR: CRC error"},
        };
        const QSet<QString> formats = {"PNG", "GIF", "TIFF", "JPEG"};
        for (const CorpusEntry& entry : corpus_entries(root)) {
            if (entry.expect == QLatin1String("ok") || !formats.contains(entry.format)) continue;
            QTest::newRow(qPrintable(entry.path)) << root + QLatin1Char('/') + entry.path
                                                  << known_causes.value(entry.path);
        }
    }

    void damaged_files_are_refused_with_a_cause() {
        QFETCH(QString, path);
        QFETCH(QString, cause);
        QString message;
        try {
            decode_image(path);
            if (!cause.isEmpty()) QFAIL("a file with a known fault decoded");
            return;  // some damaged files still give a picture
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what()).trimmed();
        }
        const QStringList say_nothing = {QString(), "image operation failed", "libpng read error",
                                         "the imaging library stopped without giving a reason"};
        QVERIFY2(!say_nothing.contains(message), qPrintable(message));
        if (!cause.isEmpty()) QVERIFY2(message.contains(cause), qPrintable(message));
    }

    void corpus_files_behave_as_their_suites_expect() {
        const QString root = QStringLiteral(QUORVANE_CORPUS_DIR);
        if (!QFile::exists(root + QStringLiteral("/INDEX.tsv"))) QSKIP("conformance corpus not present");
        const QList<CorpusEntry> entries = corpus_entries(root);
        QVERIFY(!entries.isEmpty());

        int ok_total = 0;
        int ok_decoded = 0;
        QStringList problems;
        for (const CorpusEntry& entry : entries) {
            const QString path = root + QLatin1Char('/') + entry.path;
            QElapsedTimer timer;
            timer.start();
            QString error;
            try {
                open_like_the_program(path);
            } catch (const std::exception& failure) {
                error = QString::fromUtf8(failure.what());
                if (error.trimmed().isEmpty()) problems << entry.path + QStringLiteral(": empty error message");
            }
            if (timer.elapsed() > PER_FILE_LIMIT_MS) problems << entry.path + QStringLiteral(": took too long");
            const bool decoded = error.isEmpty();
            if (entry.expect == QLatin1String("ok")) {
                ++ok_total;
                if (decoded) ++ok_decoded;
                if (!decoded && !KNOWN_UNREADABLE.contains(entry.path)) problems << entry.path + QStringLiteral(": ") + error;
                if (decoded && KNOWN_UNREADABLE.contains(entry.path)) problems << entry.path + QStringLiteral(": decodes now; drop it from the known gaps");
            } else if (entry.expect == QLatin1String("fail")) {
                if (decoded && !KNOWN_ACCEPTED.contains(entry.path)) problems << entry.path + QStringLiteral(": invalid file decoded");
                if (!decoded && KNOWN_ACCEPTED.contains(entry.path)) problems << entry.path + QStringLiteral(": refused now; drop it from the known gaps");
            }
        }
        qInfo("%d of %d valid corpus files decode (%d known gaps)", ok_decoded, ok_total, int(KNOWN_UNREADABLE.size()));
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // libvips decodes on several worker threads; a file must still open, or
    // fail with the same message, on every try.
    void every_file_decodes_the_same_way_every_time() {
        const QString root = QStringLiteral(QUORVANE_CORPUS_DIR);
        if (!QFile::exists(root + QStringLiteral("/INDEX.tsv"))) QSKIP("conformance corpus not present");
        const QList<CorpusEntry> entries = corpus_entries(root);
        QVERIFY(!entries.isEmpty());

        QStringList problems;
        int failing = 0;
        for (const CorpusEntry& entry : entries) {
            const QString path = root + QLatin1Char('/') + entry.path;
            const QString first = decode_outcome(path);
            if (first.startsWith(QLatin1String("error: "))) ++failing;
            for (int attempt = 1; attempt < DECODE_TRIES; ++attempt) {
                const QString again = decode_outcome(path);
                if (again != first) {
                    problems << QStringLiteral("%1: try 1 gave \"%2\", try %3 \"%4\"").arg(entry.path, first).arg(attempt + 1).arg(again);
                    break;
                }
            }
        }
        qInfo("%d corpus files decoded %d times each; %d of them fail every time", int(entries.size()), DECODE_TRIES,
              failing);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(ConformanceTest)
#include "test_conformance.moc"
