/*
 * Lays one or more bitmaps of a picture on a printer's pages. print_pictures opens one painter for
 * the whole job and asks its callback for each page's bitmap only when that page comes. It places
 * each bitmap with place_on_page in inches, then turns inches into device pixels by the printer's
 * resolution; print_picture is the single-page case. frames_to_print maps the dialog's range to
 * 0-based frames. A failure at begin, newPage or end becomes an ImagingError naming the output
 * file or the printer.
 */
#include "document/PrintPage.h"

#include "imaging/DisplayConversion.h"
#include "imaging/ImagingError.h"

#include <QDir>
#include <QFileInfo>
#include <QPageRanges>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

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
    print_pictures(printer, 1, [&picture](int) { return picture; }, dpi, placement);
}

void print_pictures(QPrinter& printer, int count, const std::function<QImage(int)>& picture, Resolution dpi,
                    PrintPlacement placement) {
    const QSizeF printable = printable_inches(printer);
    // The painter's origin is the printable area's corner, in the
    // printer's device pixels.
    const double scale = printer.resolution();
    QPainter painter;
    if (!painter.begin(&printer)) throw ImagingError(printer_failure(printer));
    for (int page = 0; page < count; ++page) {
        // The first page is the one begin() opened, so three pictures need two newPage calls.
        if (page > 0 && !printer.newPage()) throw ImagingError(printer_failure(printer));
        const QImage shown = picture(page);
        // Frames may differ in size: each is placed on its own.
        const PrintedArea area = place_on_page(shown.size(), dpi, printable, placement);
        const QRectF target(area.inches.x() * scale, area.inches.y() * scale, area.inches.width() * scale,
                            area.inches.height() * scale);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setClipRect(QRectF(QPointF(0, 0), printable * scale));
        // The whole image goes to the printer, which scales it itself: the
        // page gets every pixel, never a bitmap made for the screen.
        painter.drawImage(target, shown);
    }
    if (!painter.end()) throw ImagingError(printer_failure(printer));
}

QList<int> frames_to_print(const QPrinter& printer, int frame_count, int shown_frame) {
    QList<int> frames;
    switch (printer.printRange()) {
    // A shown frame past the end lands on the last one: frame 5 of a three-frame picture prints
    // frame 2.
    case QPrinter::CurrentPage: frames << std::clamp(shown_frame, 0, frame_count - 1); break;
    case QPrinter::PageRange: {
        const QPageRanges ranges = printer.pageRanges();
        for (int frame = 0; frame < frame_count; ++frame) {
            // Dialog pages count from 1: a range "2-3" on four frames gives frames 1 and 2. Pages
            // beyond the last frame are ignored, so the list can come back empty.
            if (ranges.contains(frame + 1)) frames << frame;
        }
        break;
    }
    case QPrinter::AllPages:
    case QPrinter::Selection:
        for (int frame = 0; frame < frame_count; ++frame) frames << frame;
        break;
    }
    return frames;
}

QString suggested_print_file(const std::optional<QString>& file_path, const QString& last_directory) {
    if (!file_path) return QDir(last_directory).filePath(QStringLiteral("untitled.pdf"));
    const QFileInfo picture(*file_path);
    return picture.dir().filePath(picture.completeBaseName() + QStringLiteral(".pdf"));
}
