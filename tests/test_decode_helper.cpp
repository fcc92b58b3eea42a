// The decode helper: what it hands back is the image a decode in the
// program's own process gives; a helper that crashes, runs into a limit or
// answers wrongly is an error box over an unchanged document; files that Qt
// would read as more pixels than they hold are refused.

#include "app/DarkPalette.h"
#include "app/Quorvane.h"
#include "imaging/IconFrames.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImagingError.h"
#include "imaging/formats/Jpeg2000Entry.h"
#include "imaging/vips/DecodeHelper.h"
#include "imaging/vips/HelperReply.h"
#include "imaging/vips/LimitedProcess.h"
#include "imaging/vips/VipsImageFactory.h"
#include "imaging/vips/VipsPixels.h"
#include "imaging/vips/VipsRuntime.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"

#include <QApplication>
#include <QBuffer>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QThread>
#include <QPointF>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/resource.h>
#include <unistd.h>
#include <vips/vips8>

namespace {

// The 42-byte file Qt reads as a 3072 × 20586 TGA.
QByteArray tga_bomb() {
    return QByteArray::fromHex("fffe0283" "00000000" "00000000" "000c6a50" "20200d0a" "870a0000") +
           QByteArray("TRUEVISION-XFILE.\0", 18);
}

// The packed pixels of an image, for comparing two decodes byte for byte.
QByteArray pixel_bytes(const RasterImage& image) {
    size_t size = 0;
    void* data = image.pixels().image.write_to_memory(&size);
    QByteArray bytes(static_cast<const char*>(data), qsizetype(size));
    g_free(data);
    return bytes;
}

// libvips's metadata fields other than the layout, each as libvips shows
// it: the ICC profile, EXIF, XMP and the loaders' own fields.
QMap<QString, QString> vips_fields(const RasterImage& image) {
    VipsImage* pixels = image.pixels().image.get_image();
    QMap<QString, QString> fields;
    std::unique_ptr<gchar*, void (*)(gchar**)> names(vips_image_get_fields(pixels), g_strfreev);
    for (gchar** name = names.get(); *name; ++name) {
        if (qstrcmp(*name, "filename") == 0) continue;  // the helper opened the file, not us
        char* text = nullptr;
        if (vips_image_get_as_string(pixels, *name, &text) == 0) fields.insert(QString::fromUtf8(*name), QString::fromUtf8(text));
        g_free(text);
    }
    return fields;
}

// A reply as the helper writes it.
QByteArray reply_of(const RasterImage& image) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    write_image_reply(buffer, image);
    return buffer.data();
}

// A small picture with `fields` added to its libvips header.
RasterImage small_image_with(const std::function<void(VipsImage*)>& fields) {
    vips::VImage pixels = vips::VImage::xyz(4, 3).cast(VIPS_FORMAT_UCHAR).copy_memory();
    fields(pixels.get_image());
    return adopt_pixels(pixels);
}

// Whether process `pid` still runs: gone, or ended and waiting to be
// reaped, counts as not running.
bool is_running(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    // "pid (name) S ...": the state follows the name's closing parenthesis.
    const qsizetype state = text.lastIndexOf(')') + 2;
    return state < text.size() && text[state] != 'Z' && text[state] != 'X';
}

// The address space the process has mapped now, in bytes.
qint64 mapped_now() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:")) return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

// An ICNS file of one 256 × 256 entry holding `data`.
QByteArray icns_with_entry(const QByteArray& data) {
    QByteArray entry("ic08");
    entry.append(QByteArray(4, '\0')).append(data);
    qToBigEndian<quint32>(quint32(entry.size()), entry.data() + 4);
    QByteArray file("icns");
    file.append(QByteArray(4, '\0')).append(entry);
    qToBigEndian<quint32>(quint32(file.size()), file.data() + 4);
    return file;
}

// Runs `work` with this process's standard error written to the file
// at `path`.
template <typename Work>
auto with_standard_error_in(const QString& path, Work&& work) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    dup2(file.handle(), STDERR_FILENO);
    auto result = work();
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    return result;
}

ProcessLimits limits(int cpu_seconds, int wall_milliseconds, qint64 max_output = 0) {
    ProcessLimits result;
    result.cpu_seconds = cpu_seconds;
    result.wall_milliseconds = wall_milliseconds;
    result.max_output_bytes = max_output;
    return result;
}

}  // namespace

Q_DECLARE_METATYPE(ProcessLimits)
Q_DECLARE_METATYPE(RasterImage)
Q_DECLARE_METATYPE(ProcessOutcome::End)

class DecodeHelperTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        apply_dark_application_style();
        QVERIFY(dir_.isValid());
        QVERIFY2(!decode_helper_path().isEmpty(), "quorvane-decode was not built");
        // The reference decodes below run the helper's loaders here too.
        allow_helper_loaders();
        // A "jp2" image plugin for this process only: JPEG 2000 must still
        // reach the helper, never Qt.
        QCoreApplication::addLibraryPath(QStringLiteral(QUORVANE_STAND_IN_PLUGINS_DIR));
        QVERIFY(QImageReader::supportedImageFormats().contains("jp2"));
    }

    void cleanup() { modal::cancel_pending(); }

    // Everything a decode gives crosses: pixels byte for byte, mode, size,
    // format, the metadata map and libvips's fields (ICC profile, EXIF).
    void helper_gives_what_a_decode_here_gives_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QSize>("size");
        const QSize size(30, 20);

        const auto vips_file = [this](const char* name, int bands, const QString& options = {}, double dpi = 0) {
            fixtures::write_vips(dir_.filePath(QString::fromLatin1(name)), 30, 20, bands, options, dpi);
            return QString::fromLatin1(name);
        };
        QTest::newRow("jpeg 2000 rgb") << vips_file("rgb.jp2", 3) << "JPEG2000" << "RGB" << size;
        QTest::newRow("jpeg 2000 lossless rgba") << vips_file("rgba.jp2", 4, QStringLiteral("[lossless]")) << "JPEG2000"
                                                 << "RGBA" << size;
        QTest::newRow("jpeg 2000 grey") << vips_file("grey.jp2", 1) << "JPEG2000" << "L" << size;
        {
            // 16-bit samples; an ICC profile (libvips's own sRGB profile,
            // which its colour transform attaches), which this libvips keeps
            // in JPEG XL files but not in JPEG 2000 ones.
            vips::VImage x = vips::VImage::xyz(30, 20);
            const vips::VImage tagged = vips::VImage::bandjoin({x[0] * 8, x[1] * 12, (x[0] + x[1]) * 4})
                                            .cast(VIPS_FORMAT_UCHAR)
                                            .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                                            .icc_transform("srgb", vips::VImage::option()->set("input_profile", "srgb"));
            const vips::VImage deep = (tagged.cast(VIPS_FORMAT_USHORT) * 257)
                                          .cast(VIPS_FORMAT_USHORT)
                                          .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
            deep.write_to_file(QFile::encodeName(dir_.filePath("deep.jp2")).constData());
            QTest::newRow("jpeg 2000 16-bit") << "deep.jp2" << "JPEG2000" << "RGB;16" << size;
            try {
                tagged.write_to_file(QFile::encodeName(dir_.filePath("profiled.jxl[lossless]")).constData());
                QTest::newRow("jpeg xl with ICC profile") << "profiled.jxl" << "JXL" << "RGB" << size;
                QTest::newRow("jpeg xl") << vips_file("photo.jxl", 3) << "JXL" << "RGB" << size;
                QTest::newRow("jpeg xl lossless rgba") << vips_file("alpha.jxl", 4, QStringLiteral("[lossless]")) << "JXL"
                                                       << "RGBA" << size;
            } catch (const std::exception&) {
                vips_error_clear();  // this libvips writes no JPEG XL
            }
        }
        const QImage picture = fixtures::pattern(30, 20);
        for (const char* qt_format : {"ppm", "pgm", "pbm", "xbm", "xpm", "wbmp"}) {
            const QString name = QStringLiteral("scan.%1").arg(QLatin1String(qt_format));
            fixtures::write_qimage(dir_.filePath(name), picture, qt_format);
            const bool grey = qstrcmp(qt_format, "pgm") == 0;
            QTest::newRow(qt_format) << name << QString::fromLatin1(qt_format).toUpper() << (grey ? "L" : "RGB") << size;
        }
        QByteArray bgr;
        for (int i = 0; i < 30 * 20; ++i) bgr.append(char(i % 251)).append(char(i % 13)).append(char(i % 7));
        fixtures::write_bytes(dir_.filePath("paint.tga"), fixtures::tga(2, 30, 20, 24, bgr));
        QTest::newRow("tga") << "paint.tga" << "TGA" << "RGBA" << size;
    }

    void helper_gives_what_a_decode_here_gives() {
        QFETCH(QString, name);
        QFETCH(QString, format);
        QFETCH(QString, mode);
        QFETCH(QSize, size);
        const QString path = dir_.filePath(name);
        const RasterImage here = decode_image_in_this_process(path);
        const RasterImage there = decode_image(path);
        QVERIFY(!there.shares_pixels_with(here));
        QCOMPARE(there.format(), std::optional<QString>(format));
        QCOMPARE(there.mode(), mode);
        QCOMPARE(QSize(there.width(), there.height()), size);
        QCOMPARE(there.format(), here.format());
        QCOMPARE(there.mode(), here.mode());
        QCOMPARE(there.metadata(), here.metadata());
        QCOMPARE(vips_fields(there), vips_fields(here));
        QCOMPARE(pixel_bytes(there), pixel_bytes(here));
        if (name == QLatin1String("profiled.jxl")) {
            QVERIFY(there.pixels().image.get_typeof("icc-profile-data") != 0);
        }
    }

    // The reply itself, without a process: every kind of field a decoder
    // sets and every kind of value the metadata map holds.
    void replies_carry_the_whole_image() {
        vips::VImage x = vips::VImage::xyz(5, 4);
        vips::VImage pixels = vips::VImage::bandjoin({x[0] * 9000, x[1] * 7000 + 3, x[0] * x[1] * 100})
                                  .cast(VIPS_FORMAT_USHORT)
                                  .copy(vips::VImage::option()
                                            ->set("interpretation", VIPS_INTERPRETATION_RGB16)
                                            ->set("xres", 11.8)
                                            ->set("yres", 5.9));
        pixels = pixels.copy_memory();
        VipsImage* raw = pixels.get_image();
        vips_image_set_blob_copy(raw, "icc-profile-data", "profile\0bytes", 13);
        vips_image_set_blob_copy(raw, "exif-data", "Exif\0\0II*\0", 10);
        vips_image_set_string(raw, "xmp-text", "<x:xmpmeta/>");
        vips_image_set_int(raw, "page-height", 4);
        vips_image_set_double(raw, "gamma", 2.2);
        RasterImage image = adopt_pixels(pixels);
        image.set_format(QStringLiteral("JPEG2000"));
        image.set_dpi(Resolution{300, 150.5});
        image.metadata().insert(QStringLiteral("quality"), 87);
        image.metadata().insert(QStringLiteral("compression"), QStringLiteral("deflate"));
        image.metadata().insert(QStringLiteral("exif"),
                                QVariantMap{{QStringLiteral("Make"), QStringLiteral("Tallow")},
                                            {QStringLiteral("tags"), QVariantList{1, QByteArray("\x01\x02", 2), true,
                                                                                  qlonglong(1) << 40, QSize(3, 4)}}});
        image.metadata().insert(QStringLiteral("exposure_time"), QVariantList{qulonglong(1), qulonglong(250)});
        image.metadata().insert(QStringLiteral("count"), uint(7));

        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        write_image_reply(buffer, image);
        const std::optional<HelperReply> reply = read_helper_reply(buffer.data());
        QVERIFY(reply && reply->image);
        const RasterImage& back = *reply->image;
        QCOMPARE(back.format(), image.format());
        QCOMPARE(back.mode(), QStringLiteral("RGB;16"));
        QCOMPARE(back.metadata(), image.metadata());
        QCOMPARE(vips_fields(back), vips_fields(image));
        QCOMPARE(back.pixels().image.xres(), 11.8);
        QCOMPARE(pixel_bytes(back), pixel_bytes(image));

        QBuffer refusal;
        refusal.open(QIODevice::WriteOnly);
        write_refusal_reply(refusal, QStringLiteral("image is too large: 1 x 2"));
        const std::optional<HelperReply> refused = read_helper_reply(refusal.data());
        QVERIFY(refused && !refused->image);
        QCOMPARE(refused->refusal, QStringLiteral("image is too large: 1 x 2"));
    }

    // What the helper sends beyond the bounds of any decoder's metadata is
    // refused whole, before the program holds it.
    void replies_beyond_the_metadata_bounds_are_damaged_data() {
        QTest::addColumn<RasterImage>("image");
        const auto with_metadata = [](const QVariantMap& metadata) {
            RasterImage image = small_image_with([](VipsImage*) {});
            image.metadata() = metadata;
            return image;
        };
        QVariantMap many_maps;
        for (int i = 0; i < 60; ++i) {
            QVariantMap inner;
            for (int j = 0; j < 200; ++j) inner.insert(QString::number(j), j);
            many_maps.insert(QString::number(i), inner);
        }
        QTest::newRow("entries of nested maps") << with_metadata(many_maps);
        QVariantList items;
        for (int i = 0; i < 12'000; ++i) items << i;
        QTest::newRow("list items") << with_metadata({{QStringLiteral("tags"), items}});
        QTest::newRow("libvips fields") << small_image_with([](VipsImage* raw) {
            for (int i = 0; i < 12'000; ++i) vips_image_set_int(raw, QByteArray("field-" + QByteArray::number(i)).constData(), i);
        });
        QTest::newRow("a long string") << with_metadata({{QStringLiteral("comment"), QString(600'000, QLatin1Char('x'))}});
        QTest::newRow("a long key") << with_metadata({{QString(600'000, QLatin1Char('k')), 1}});
        QTest::newRow("a long byte array") << with_metadata({{QStringLiteral("raw"), QByteArray(33 * 1024 * 1024, 'b')}});
        QTest::newRow("a long blob") << small_image_with([](VipsImage* raw) {
            const QByteArray blob(33 * 1024 * 1024, 'p');
            vips_image_set_blob_copy(raw, "icc-profile-data", blob.constData(), size_t(blob.size()));
        });
        QTest::newRow("blobs together") << small_image_with([](VipsImage* raw) {
            const QByteArray blob(30 * 1024 * 1024, 'p');
            for (const char* name : {"icc-profile-data", "exif-data", "xmp-data"}) {
                vips_image_set_blob_copy(raw, name, blob.constData(), size_t(blob.size()));
            }
        });
    }

    void replies_beyond_the_metadata_bounds_are_damaged() {
        QFETCH(RasterImage, image);
        const QByteArray reply = reply_of(image);
        QVERIFY(!read_helper_reply(reply));
        try {
            image_from_helper_reply(reply, QStringLiteral("JPEG XL"));
            QFAIL("a reply beyond the bounds was taken");
        } catch (const ImagingError& error) {
            QCOMPARE(error.message(), QStringLiteral("the JPEG XL decoder returned a damaged reply"));
        }
        // Within the bounds, the same kinds of metadata cross.
        const RasterImage modest = small_image_with([](VipsImage* raw) {
            const QByteArray blob(1024 * 1024, 'p');
            vips_image_set_blob_copy(raw, "icc-profile-data", blob.constData(), size_t(blob.size()));
            for (int i = 0; i < 500; ++i) vips_image_set_int(raw, QByteArray("field-" + QByteArray::number(i)).constData(), i);
        });
        QVERIFY(read_helper_reply(reply_of(modest)));
    }

    // The pixels a reply declares are held to the memory the program has,
    // before anything of their size is allocated.
    void declared_pixels_beyond_the_memory_budget_are_refused() {
        if (address_space_unlimited_here()) QSKIP("address-space limits do not apply under AddressSanitizer");
        QByteArray reply = reply_of(small_image_with([](VipsImage*) {}));
        // Width and height follow the 6-byte preamble: 9000 × 9000, whose
        // bytes the reply does not even hold.
        qToBigEndian<qint32>(9000, reply.data() + 6);
        qToBigEndian<qint32>(9000, reply.data() + 10);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_AS, &saved), 0);
        rlimit lowered = saved;
        lowered.rlim_cur = rlim_t(mapped_now() + 400LL * 1024 * 1024);
        if (saved.rlim_max != RLIM_INFINITY && lowered.rlim_cur > saved.rlim_max) QSKIP("the hard limit is lower");
        QCOMPARE(setrlimit(RLIMIT_AS, &lowered), 0);
        QString message;
        try {
            image_from_helper_reply(reply, QStringLiteral("JPEG 2000"));
        } catch (const ImagingError& error) {
            message = error.message();
        }
        QCOMPARE(setrlimit(RLIMIT_AS, &saved), 0);
        QVERIFY2(message.startsWith(QStringLiteral("not enough memory to open this 9000×9000 LA image: needs")),
                 qPrintable(message));
    }

    // A helper that dies while writing, or writes anything else, gives no
    // image: every cut of a whole reply, one byte too many, and replies
    // whose layout the program could not hold.
    void damaged_replies_give_nothing() {
        const RasterImage image = adopt_pixels(vips::VImage::xyz(6, 5).cast(VIPS_FORMAT_UCHAR));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        write_image_reply(buffer, image);
        const QByteArray whole = buffer.data();
        QVERIFY(read_helper_reply(whole));
        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            QVERIFY2(!read_helper_reply(whole.left(cut)), qPrintable(QString::number(cut)));
        }
        QVERIFY(!read_helper_reply(whole + '\0'));
        // The width, height and band count follow the 6-byte preamble.
        for (const auto& [offset, value] : {std::pair{6, 0}, std::pair{6, -6}, std::pair{10, 200'000'000},
                                            std::pair{14, 65}, std::pair{18, 99}}) {
            QByteArray changed = whole;
            qToBigEndian<qint32>(value, changed.data() + offset);
            QVERIFY2(!read_helper_reply(changed), qPrintable(QStringLiteral("%1 at %2").arg(value).arg(offset)));
        }
    }

    // Qt reads what the header declares whatever the file holds; each of
    // these is refused before it decodes a pixel.
    void declared_pixels_beyond_the_file_are_refused_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");

        QTest::newRow("42-byte tga of 63 megapixels") << "bomb.tga" << tga_bomb()
                                                      << "truncated TGA file: 3072 x 20586 pixels need at least";
        QTest::newRow("the same named .ico") << "bomb.ico" << tga_bomb() << "truncated TGA file: 3072 x 20586";
        QTest::newRow("tga one byte short") << "short.tga" << fixtures::tga(2, 4, 3, 24, QByteArray(4 * 3 * 3 - 1, 'x'))
                                            << "truncated TGA file: 4 x 3 pixels need at least 81 bytes, the file holds 80";
        QTest::newRow("32-bit tga") << "deep.tga" << fixtures::tga(2, 400, 300, 32, QByteArray(4000, 'x'))
                                    << "truncated TGA file: 400 x 300 pixels need at least 480045 bytes, the file holds 4045";
        QTest::newRow("raw ppm") << "short.ppm" << QByteArray("P6\n400 300\n255\n") + QByteArray(1000, 'x')
                                 << "truncated PPM file: 400 x 300 pixels need at least 360002 bytes, the file holds 1015";
        QTest::newRow("raw pgm") << "short.pgm" << QByteArray("P5\n400 300\n255\n") + QByteArray(1000, 'x')
                                 << "truncated PGM file: 400 x 300 pixels";
        QTest::newRow("raw pbm") << "short.pbm" << QByteArray("P4\n4000 3000\n") + QByteArray(1000, 'x')
                                 << "truncated PBM file: 4000 x 3000 pixels need at least 1500002 bytes";
        QTest::newRow("plain ppm") << "plain.ppm" << QByteArray("P3\n1000 1000\n255\n0 0 0\n")
                                   << "truncated PPM file: 1000 x 1000 pixels";
        QTest::newRow("plain pbm") << "plain.pbm" << QByteArray("P1\n1000 1000\n0 1 0 1\n")
                                   << "truncated PBM file: 1000 x 1000 pixels";
        QTest::newRow("xbm") << "short.xbm"
                             << QByteArray("#define x_width 1000\n#define x_height 1000\nstatic char x_bits[] = {\n0x00 };\n")
                             << "truncated XBM file: 1000 x 1000 pixels";
        QTest::newRow("xpm") << "short.xpm"
                             << QByteArray("/* XPM */\nstatic char *x[] = {\n\"1000 1000 1 1\",\n\"a c #000000\",\n\"a\"};\n")
                             << "truncated XPM file: 1000 x 1000 pixels";
    }

    void declared_pixels_beyond_the_file_are_refused() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString path = dir_.filePath(name);
        fixtures::write_bytes(path, bytes);
        try {
            decode_image(path);
            QFAIL("a file shorter than its header's pixels was decoded");
        } catch (const ImagingError& error) {
            QVERIFY2(error.message().startsWith(expected), qPrintable(error.message()));
        }
    }

    // The runs the helper gets: each way a run can end, told apart. Shell
    // scripts stand in for a decoder that crashes, spins or hangs.
    void limited_runs_end_as_their_limits_say_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<ProcessLimits>("limits");
        QTest::addColumn<ProcessOutcome::End>("end");
        QTest::addColumn<int>("exit_code");
        QTest::addColumn<QByteArray>("output");

        const ProcessLimits plain = limits(0, 60'000);
        QTest::newRow("output") << QStringList{QStringLiteral("-c"), QStringLiteral("printf 'a b'")} << QByteArray()
                                << plain << ProcessOutcome::End::Exited << 0 << QByteArray("a b");
        QTest::newRow("exit status") << QStringList{QStringLiteral("-c"), QStringLiteral("exit 5")} << QByteArray()
                                     << plain << ProcessOutcome::End::Exited << 5 << QByteArray();
        // Input larger than a pipe holds, echoed while it is still being
        // written: neither side may wait for the other.
        QByteArray large(8 * 1024 * 1024, '\0');
        for (qsizetype i = 0; i < large.size(); ++i) large[i] = char(i * 31 % 251);
        QTest::newRow("input echoed") << QStringList{QStringLiteral("-c"), QStringLiteral("cat")} << large << plain
                                      << ProcessOutcome::End::Exited << 0 << large;
        QTest::newRow("arguments are not read by a shell")
            << QStringList{QStringLiteral("-c"), QStringLiteral("printf %s \"$1\""), QStringLiteral("sh"),
                           QStringLiteral("$(exit 9); *")}
            << QByteArray() << plain << ProcessOutcome::End::Exited << 0 << QByteArray("$(exit 9); *");
        QTest::newRow("segmentation fault") << QStringList{QStringLiteral("-c"), QStringLiteral("kill -SEGV $$")}
                                            << QByteArray() << plain << ProcessOutcome::End::Crashed << 0 << QByteArray();
        QTest::newRow("abort") << QStringList{QStringLiteral("-c"), QStringLiteral("kill -ABRT $$")} << QByteArray()
                               << plain << ProcessOutcome::End::Crashed << 0 << QByteArray();
        QTest::newRow("processor limit") << QStringList{QStringLiteral("-c"), QStringLiteral("while :; do :; done")}
                                         << QByteArray() << limits(1, 120'000) << ProcessOutcome::End::OutOfProcessorTime
                                         << 0 << QByteArray();
        QTest::newRow("wall-clock bound") << QStringList{QStringLiteral("-c"), QStringLiteral("exec sleep 600")}
                                          << QByteArray() << limits(0, 300) << ProcessOutcome::End::OutOfTime << 0
                                          << QByteArray();
        QTest::newRow("too much output")
            << QStringList{QStringLiteral("-c"), QStringLiteral("exec head -c 50000000 /dev/zero")} << QByteArray()
            << limits(0, 60'000, 1'000'000) << ProcessOutcome::End::TooMuchOutput << 0 << QByteArray();
    }

    void limited_runs_end_as_their_limits_say() {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(ProcessLimits, limits);
        QFETCH(ProcessOutcome::End, end);
        QFETCH(int, exit_code);
        QFETCH(QByteArray, output);
        const ProcessOutcome outcome = run_limited(QStringLiteral("/bin/sh"), arguments, input, limits);
        QCOMPARE(int(outcome.end), int(end));
        if (end == ProcessOutcome::End::Exited) {
            QCOMPARE(outcome.exit_code, exit_code);
            QCOMPARE(outcome.output.size(), output.size());
            QVERIFY(outcome.output == output);
        }
    }

    // A run that the wall-clock bound ends takes what it started with it: a
    // shell that starts a long sleep and waits for it.
    void ending_a_run_ends_what_it_started() {
        const QString pid_file = dir_.filePath(QStringLiteral("grandchild.pid"));
        const ProcessOutcome outcome = run_limited(
            QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("sleep 600 & echo $! > \"$1\"; wait"), QStringLiteral("sh"), pid_file},
            QByteArray(), limits(0, 1500));
        QCOMPARE(int(outcome.end), int(ProcessOutcome::End::OutOfTime));
        QFile file(pid_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 grandchild = file.readAll().trimmed().toLongLong();
        QVERIFY(grandchild > 0);
        // The group's SIGKILL lands when the kernel next runs the sleep.
        bool running = true;
        for (QDeadlineTimer landed(5000); running && !landed.hasExpired(); QThread::msleep(10)) {
            running = is_running(grandchild);
        }
        if (running) ::kill(pid_t(grandchild), SIGKILL);
        QVERIFY2(!running, "the sleep the run started outlived it");
    }

    // What a run writes to its standard error comes back with the outcome,
    // however the run ends, and never reaches this process's own.
    void standard_error_is_collected_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<ProcessLimits>("limits");
        QTest::addColumn<QByteArray>("errors");
        QTest::newRow("exit") << "echo first line >&2; echo second >&2; printf out" << limits(0, 60'000)
                              << QByteArray("first line\nsecond\n");
        QTest::newRow("crash") << "echo dying >&2; kill -SEGV $$" << limits(0, 60'000) << QByteArray("dying\n");
        QTest::newRow("time-out") << "echo slow >&2; exec sleep 600" << limits(0, 1000) << QByteArray("slow\n");
        QByteArray chatter;
        for (int i = 0; i < 20'000; ++i) chatter += "JXL_FAILURE: line\n";
        QTest::newRow("a flood, kept to its start") << "yes 'JXL_FAILURE: line' | head -n 20000 >&2" << limits(0, 60'000)
                                                    << chatter.left(MAX_KEPT_ERROR_BYTES);
    }

    void standard_error_is_collected() {
        QFETCH(QString, script);
        QFETCH(ProcessLimits, limits);
        QFETCH(QByteArray, errors);
        const QString console = dir_.filePath(QStringLiteral("console.txt"));
        const ProcessOutcome outcome = with_standard_error_in(console, [&] {
            return run_limited(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, QByteArray(), limits);
        });
        QCOMPARE(outcome.errors, errors);
        QFile written(console);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray());
    }

    // libjxl prints a line for each step it gives up on a damaged file: none
    // of them reaches the console, and the first one, without its source
    // position, is what the user reads instead of the function that failed.
    void a_decoders_chatter_stays_out_of_the_console() {
        const QString intact = dir_.filePath(QStringLiteral("intact.jxl"));
        try {
            fixtures::write_vips(intact, 300, 200, 3);
        } catch (const std::exception&) {
            vips_error_clear();
            QSKIP("this libvips writes no JPEG XL");
        }
        QByteArray bytes = fixtures::read_bytes(intact);
        for (qsizetype i = 40; i < bytes.size(); i += 7) bytes[i] = char(bytes[i] ^ 0x5a);
        const QString path = dir_.filePath(QStringLiteral("damaged.jxl"));
        fixtures::write_bytes(path, bytes);
        const QString console = dir_.filePath(QStringLiteral("jxl-console.txt"));
        const QString message = with_standard_error_in(console, [&] {
            try {
                decode_image(path);
            } catch (const ImagingError& error) {
                return error.message();
            }
            return QString();
        });
        QVERIFY2(message.startsWith(QLatin1String("the file is damaged or incomplete (")), qPrintable(message));
        for (const char* internal : {"Jxl", "JXL_", ".cc:"}) {
            QVERIFY2(!message.contains(QLatin1String(internal)), qPrintable(message));
        }
        QFile written(console);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), QByteArray());
    }

    // Mac icons keep their large sizes as JPEG 2000, which is decoded in the
    // helper even when a Qt plugin in this process could read it: the
    // stand-in plugin's flat magenta never shows.
    void icns_jpeg2000_entries_decode_in_the_helper() {
        const QByteArray entry = fixtures::jpeg2000(fixtures::pattern(256, 256, QImage::Format_RGB888));
        const QString path = dir_.filePath(QStringLiteral("mac.icns"));
        fixtures::write_bytes(path, icns_with_entry(entry));
        const RasterImage reference = decode_jpeg2000_in_this_process(entry);
        std::optional<RasterImage> decoded;
        try {
            decoded = decode_image(path);
        } catch (const ImagingError& error) {
            QFAIL(qPrintable(error.message()));
        }
        const RasterImage& opened = *decoded;
        QCOMPARE(QSize(opened.width(), opened.height()), QSize(256, 256));
        QCOMPARE(pixel_bytes(opened), pixel_bytes(reference));
        IconFrames frames(path);
        QVERIFY(frames.seek(0));
        const RasterImage frame = frames.copy();
        QCOMPARE(QSize(frame.width(), frame.height()), QSize(256, 256));
        QCOMPARE(pixel_bytes(frame), pixel_bytes(reference));
    }

    void a_missing_program_does_not_start() {
        const ProcessOutcome outcome =
            run_limited(dir_.filePath(QStringLiteral("no-such-program")), {}, QByteArray(), limits(0, 10'000));
        QCOMPARE(int(outcome.end), int(ProcessOutcome::End::NotStarted));
    }

    // A decode the helper's limits end is refused in words, and names the
    // limit: here a JPEG 2000 header declaring 64 megapixels, which
    // OpenJPEG sets out to hold as 32-bit samples.
    void a_decode_the_limits_end_is_refused_data() {
        QTest::addColumn<ProcessLimits>("limits");
        QTest::addColumn<QString>("expected");
        ProcessLimits memory = limits(0, 120'000);
        memory.address_space_bytes = 600LL * 1024 * 1024;
        QTest::newRow("memory") << memory << "";
        QTest::newRow("wall clock") << limits(0, 1) << "the JPEG 2000 decoder failed on this file (it took longer than";
    }

    void a_decode_the_limits_end_is_refused() {
        QFETCH(ProcessLimits, limits);
        QFETCH(QString, expected);
        if (limits.address_space_bytes > 0 && address_space_unlimited_here()) {
            QSKIP("address-space limits do not apply under AddressSanitizer");
        }
        const QString path = dir_.filePath(QStringLiteral("claims.jp2"));
        fixtures::write_bytes(path, fixtures::jpeg2000_claiming(8000, 8000));
        try {
            decode_file_in_helper(path, QStringLiteral("JPEG 2000"), limits);
            QFAIL("the decode ran past its limit");
        } catch (const ImagingError& error) {
            if (expected.isEmpty()) {
                QVERIFY2(error.message().contains(QLatin1String("memory")), qPrintable(error.message()));
            } else {
                QVERIFY2(error.message().startsWith(expected), qPrintable(error.message()));
            }
        }
    }

    // A public file on which libvips 8.14's JPEG 2000 loader writes past a
    // heap block: an error box, and the window goes on with its document.
    void a_crashing_decoder_leaves_the_window_and_its_document() {
        const QString crasher = QStringLiteral(QUORVANE_REGRESSIONS_DIR "/issue412.jp2");
        if (!QFile::exists(crasher)) QSKIP("the shared regression files are not beside the checkout");
        // glibc notices the overrun when the block is freed; AddressSanitizer's
        // allocator leaves room after every block and the loader, not built
        // with it, writes there unseen.
        if (address_space_unlimited_here()) QSKIP("under AddressSanitizer the loader's overrun goes unnoticed");
        const QString photo = dir_.filePath(QStringLiteral("photo.png"));
        fixtures::write_vips(photo, 60, 40, 3);

        Quorvane window;
        window.show();
        open_in(window, photo);
        const QString title = window.windowTitle();

        auto record = modal::answer_message_box(QMessageBox::Ok);
        open_in(window, crasher);
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Error"));
        // glibc's own line about the overrun, if it printed one, is the detail.
        QVERIFY2(record->text.startsWith(QLatin1String("Failed to open image:\nthe JPEG 2000 decoder failed on this file")),
                 qPrintable(record->text));
        QVERIFY(window.isVisible());
        QCOMPARE(window.document.current_file_path, std::optional<QString>(photo));
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), QSize(60, 40));
        QVERIFY(!window.document.has_unsaved_changes);
        QCOMPARE(window.windowTitle(), title);
    }

private:
    // Builds under AddressSanitizer.
    static bool address_space_unlimited_here() {
#if defined(__SANITIZE_ADDRESS__)
        return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        return true;
#else
        return false;
#endif
#else
        return false;
#endif
    }

    QTemporaryDir dir_;
};

QTEST_MAIN(DecodeHelperTest)
#include "test_decode_helper.moc"
