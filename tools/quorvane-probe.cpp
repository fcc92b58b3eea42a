// Decodes each file named on the command line through the program's own
// imaging layer and prints one line per file, for checking real-world files
// quickly: path, format, mode, size, resolution and, for icon files, the
// sizes of their frames. Exit status 1 when any file failed.

#include "imaging/IconFrames.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImagingError.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>
#include <cstdio>

namespace {

QString describe(const QString& path) {
    const RasterImage image = decode_image(path);
    QString dpi = QStringLiteral("none");
    if (const auto resolution = image.dpi()) {
        dpi = QStringLiteral("%1x%2").arg(resolution->x, 0, 'f', 2).arg(resolution->y, 0, 'f', 2);
    }
    QString line = QStringLiteral("%1\t%2\t%3\t%4 x %5\tdpi %6")
                       .arg(path, image.format().value_or(QStringLiteral("Unknown")), image.mode())
                       .arg(image.width())
                       .arg(image.height())
                       .arg(dpi);
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".ico")) || lower.endsWith(QLatin1String(".icns"))) {
        QStringList sizes;
        IconFrames frames(path);
        for (int n = 0; n < 64 && frames.seek(n); ++n) {
            sizes << QStringLiteral("%1x%2").arg(frames.size().width()).arg(frames.size().height());
        }
        line += QStringLiteral("\tframes %1").arg(sizes.isEmpty() ? QStringLiteral("none") : sizes.join(QLatin1Char(' ')));
    }
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    for (const QString& path : app.arguments().mid(1)) {
        try {
            std::printf("%s\n", qPrintable(describe(path)));
        } catch (const std::exception& error) {
            std::printf("%s\terror: %s\n", qPrintable(path), error.what());
            status = 1;
        }
        std::fflush(stdout);
    }
    return status;
}
