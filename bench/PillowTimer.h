#pragma once

// A Python helper beside the benchmarks that times Pillow doing what we do,
// on the same picture, in every iteration (bench/pillow_*.py). Its protocol:
// "ready" at start (or "no-pillow" when Pillow is absent), then one line per
// command: "load MODE WIDTH HEIGHT PATH" of raw interleaved 8-bit samples
// answered "loaded", and the script's own timed commands answered with the
// seconds they took.

#include "imaging/RasterImage.h"
#include "imaging/vips/VipsPixels.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>
#include <optional>

#ifndef QUORVANE_BENCH_DIR
#error "QUORVANE_BENCH_DIR names the folder of the Pillow scripts"
#endif

class PillowTimer {
public:
    // Null, after saying why, when Python or Pillow is missing.
    static std::unique_ptr<PillowTimer> start(const QString& script, const RasterImage& image, const QString& mode) {
        auto timer = std::unique_ptr<PillowTimer>(new PillowTimer);
        // Debian's own interpreter, where python3-pil installs, before any other.
        const QString python = QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                                 : QStringLiteral("python3");
        timer->process_.start(python, {QStringLiteral(QUORVANE_BENCH_DIR "/") + script});
        const QString greeting = timer->answer();
        if (greeting != QLatin1String("ready")) {
            std::fprintf(stderr, "Pillow is not available (%s): its timings are skipped; install python3-pil "
                                 "(scripts/test.sh --bench does)\n",
                         greeting.isEmpty() ? "python3 did not start" : qPrintable(greeting));
            return nullptr;
        }
        const QString raw = timer->dir_.filePath(QStringLiteral("picture.raw"));
        size_t size = 0;
        void* bytes = image.pixels().image.write_to_memory(&size);
        QFile file(raw);
        const bool written = file.open(QIODevice::WriteOnly) && file.write(static_cast<const char*>(bytes), qint64(size)) == qint64(size);
        g_free(bytes);
        file.close();
        if (!written) return nullptr;
        timer->send(QStringLiteral("load %1 %2 %3 %4").arg(mode).arg(image.width()).arg(image.height()).arg(raw));
        if (timer->answer() != QLatin1String("loaded")) return nullptr;
        return timer;
    }

    ~PillowTimer() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(1000);
    }

    // Seconds Pillow took for `command`, or nothing if it failed.
    std::optional<double> time(const QString& command) {
        send(command);
        bool ok = false;
        const double seconds = answer().toDouble(&ok);
        if (!ok) return std::nullopt;
        return seconds;
    }

    // A folder for the files the commands write.
    QString scratch_path(const QString& name) const { return dir_.filePath(name); }

private:
    PillowTimer() = default;

    void send(const QString& line) {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(-1);
    }

    QString answer() {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(600'000)) return {};
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

    QProcess process_;
    QTemporaryDir dir_;
};
