#include "document/PrintPage.h"

#include "imaging/DisplayConversion.h"
#include "imaging/ImagingError.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>

QImage printed_picture(const RasterImage& image) { return to_display_rgb32(image, standard_output_colour()); }

QSizeF printable_inches(const QPrinter& printer) { return printer.pageLayout().paintRect(QPageLayout::Inch).size(); }

namespace {

QString printer_failure(const QPrinter& printer) {
    if (!printer.outputFileName().isEmpty()) {
        return QStringLiteral("cannot write %1").arg(printer.outputFileName());
    }
    return QStringLiteral("the printer %1 did not take the page").arg(printer.printerName());
}

}  // namespace

void print_picture(QPrinter& printer, const QImage& picture, Resolution dpi, PrintPlacement placement) {
    const QSizeF printable = printable_inches(printer);
    const PrintedArea area = place_on_page(picture.size(), dpi, printable, placement);
    // The painter's origin is the printable area's corner, in the
    // printer's device pixels.
    const double scale = printer.resolution();
    const QRectF target(area.inches.x() * scale, area.inches.y() * scale, area.inches.width() * scale,
                        area.inches.height() * scale);
    QPainter painter;
    if (!painter.begin(&printer)) throw ImagingError(printer_failure(printer));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(QRectF(QPointF(0, 0), printable * scale));
    // The whole image goes to the printer, which scales it itself: the
    // page gets every pixel, never a bitmap made for the screen.
    painter.drawImage(target, picture);
    if (!painter.end()) throw ImagingError(printer_failure(printer));
}

QString suggested_print_file(const std::optional<QString>& file_path, const QString& last_directory) {
    if (!file_path) return QDir(last_directory).filePath(QStringLiteral("untitled.pdf"));
    const QFileInfo picture(*file_path);
    return picture.dir().filePath(picture.completeBaseName() + QStringLiteral(".pdf"));
}
