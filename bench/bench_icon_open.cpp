// Opening icon files whose every entry is one 10000 × 10000 PNG, beside
// opening that PNG on its own: the ICO with twenty entries, and its ICNS
// twin. Each open runs in a process of its own (quorvane-open-probe), the
// way the window does it from decode to view, and reports the processor
// time of all its threads and its peak resident memory. "cpu_x_png" and
// "peak_x_png" are the icon file's figures over the PNG's, the peak counted
// from what the process held just before the open; "gross_peak_x_png"
// counts the whole process.

#include "BenchSupport.h"
#include "imaging/formats/ByteAppend.h"
#include "imaging/vips/VipsRuntime.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <vips/vips8>

namespace {

constexpr int SIDE = 10000;
constexpr int ENTRIES = 20;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A flat colour with one smaller patch of gradient, in RGBA: a few hundred
// kilobytes as PNG, 400 MB of pixels.
QByteArray large_flat_png() {
    ensure_vips_started();
    const vips::VImage flat = (vips::VImage::black(SIDE, SIDE, vips::VImage::option()->set("bands", 4)) +
                               std::vector<double>{40, 120, 200, 255})
                                  .cast(VIPS_FORMAT_UCHAR);
    const vips::VImage xy = vips::VImage::xyz(1000, 1000);
    const vips::VImage patch =
        vips::VImage::bandjoin({xy[0] * 0.255, xy[1] * 0.255, (xy[0] + xy[1]) * 0.1275, xy[0] * 0 + 128})
            .cast(VIPS_FORMAT_UCHAR);
    const vips::VImage picture =
        flat.insert(patch, 4500, 4500).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    void* data = nullptr;
    size_t length = 0;
    picture.write_to_buffer(".png", &data, &length, vips::VImage::option()->set("compression", 9));
    QByteArray bytes(static_cast<const char*>(data), qsizetype(length));
    g_free(data);
    return bytes;
}

// ICO: header, twenty directory entries (0 × 0, which stands for "256 or
// more"), each pointing at the same PNG stored once.
QByteArray ico_of(const QByteArray& png) {
    QByteArray out;
    append_le16(out, 0);
    append_le16(out, 1);
    append_le16(out, ENTRIES);
    const quint32 offset = 6 + 16 * ENTRIES;
    for (int i = 0; i < ENTRIES; ++i) {
        out.append(4, '\0');
        append_le16(out, 1);
        append_le16(out, 32);
        append_le32(out, quint32(png.size()));
        append_le32(out, offset);
    }
    return out + png;
}

// ICNS: twenty "ic10" elements, each holding the PNG.
QByteArray icns_of(const QByteArray& png) {
    QByteArray body;
    for (int i = 0; i < ENTRIES; ++i) {
        body.append("ic10");
        append_be32(body, quint32(png.size() + 8));
        body.append(png);
    }
    QByteArray out("icns");
    append_be32(out, quint32(body.size() + 8));
    return out + body;
}

// The three files, written once per process: ".png", ".ico", ".icns".
QString fixture(const QString& extension) {
    static QMap<QString, QString> paths;
    if (paths.isEmpty()) {
        const QByteArray png = large_flat_png();
        const QMap<QString, QByteArray> files{
            {QStringLiteral(".png"), png}, {QStringLiteral(".ico"), ico_of(png)}, {QStringLiteral(".icns"), icns_of(png)}};
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QString path = scratch().filePath(QStringLiteral("large") + it.key());
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) return {};
            paths.insert(it.key(), path);
        }
    }
    return paths.value(extension);
}

struct OpenCost {
    double cpu_seconds = 0;
    double peak_bytes = 0;    // above what the process held before the open
    double gross_bytes = 0;   // the whole process's peak
    QString size;
    bool ok = false;
};

OpenCost open_in_probe(const QString& path) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(QUORVANE_OPEN_PROBE), {path});
    OpenCost cost;
    if (!probe.waitForFinished(600000) || probe.exitCode() != 0) return cost;
    QMap<QString, QString> values;
    for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
        const int equals = line.indexOf('=');
        if (equals > 0) values.insert(QString::fromUtf8(line.left(equals)), QString::fromUtf8(line.mid(equals + 1)));
    }
    cost.cpu_seconds = values.value(QStringLiteral("cpu_s")).toDouble();
    cost.gross_bytes = values.value(QStringLiteral("peak_bytes")).toDouble();
    cost.peak_bytes = cost.gross_bytes - values.value(QStringLiteral("rss_before_bytes")).toDouble();
    cost.size = values.value(QStringLiteral("size"));
    cost.ok = values.value(QStringLiteral("opened")) == QLatin1String("1");
    return cost;
}

void BM_OpenLargeIconBesidePng(benchmark::State& state, const char* extension) {
    const QString icon = fixture(QString::fromLatin1(extension));
    const QString png = fixture(QStringLiteral(".png"));
    if (icon.isEmpty()) {
        state.SkipWithError("cannot write the fixtures");
        return;
    }
    OpenCost icon_total, png_total;
    for (auto _ : state) {
        const OpenCost ours = open_in_probe(icon);
        const OpenCost theirs = open_in_probe(png);
        if (!ours.ok || !theirs.ok || ours.size != theirs.size) {
            state.SkipWithError("an open failed or chose another picture");
            return;
        }
        state.SetIterationTime(ours.cpu_seconds);
        icon_total.cpu_seconds += ours.cpu_seconds;
        icon_total.peak_bytes = std::max(icon_total.peak_bytes, ours.peak_bytes);
        icon_total.gross_bytes = std::max(icon_total.gross_bytes, ours.gross_bytes);
        png_total.cpu_seconds += theirs.cpu_seconds;
        png_total.peak_bytes = std::max(png_total.peak_bytes, theirs.peak_bytes);
        png_total.gross_bytes = std::max(png_total.gross_bytes, theirs.gross_bytes);
    }
    const double n = double(state.iterations());
    constexpr double MIB = 1024.0 * 1024.0;
    state.counters["cpu_s"] = icon_total.cpu_seconds / n;
    state.counters["png_cpu_s"] = png_total.cpu_seconds / n;
    state.counters["cpu_x_png"] = icon_total.cpu_seconds / png_total.cpu_seconds;
    state.counters["peak_MiB"] = icon_total.peak_bytes / MIB;
    state.counters["png_peak_MiB"] = png_total.peak_bytes / MIB;
    state.counters["peak_x_png"] = icon_total.peak_bytes / png_total.peak_bytes;
    state.counters["gross_peak_x_png"] = icon_total.gross_bytes / png_total.gross_bytes;
}

}  // namespace

BENCHMARK_CAPTURE(BM_OpenLargeIconBesidePng, ico, ".ico")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK_CAPTURE(BM_OpenLargeIconBesidePng, icns, ".icns")
    ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
