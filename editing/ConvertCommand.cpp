// Edit ▸ Convert Format...: writes the image in another format, preparing
// it for what that format can hold, and makes the written file the
// document's file. The pixels the user sees do not change, so there is no
// history snapshot; the view is rebuilt only when frames were left behind.

#include "app/Quorvane.h"
#include "document/PlainMessageBox.h"
#include "editing/ConvertDialog.h"
#include "editing/ConvertPlan.h"
#include "editing/IcnsSizeCheck.h"
#include "editing/SupportedFormats.h"
#include "imaging/FrameEdits.h"
#include "imaging/ImageEncoder.h"
#include "imaging/ModeConversion.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>

namespace {

constexpr int CONVERTED_MESSAGE_MS = 3000;

// ICNS files are written by the program's own encoder.
const QString& icns_writer_name() { return APP_NAME; }

}  // namespace

void Quorvane::convert_format() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { convert_format(); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    QString target;
    int quality = 0;
    {
        ConvertDialog dialog(document.current_image->format().value_or(QStringLiteral("PNG")), this);
        if (dialog.exec() != QDialog::Accepted) return;
        target = dialog.get_format();
        quality = dialog.get_quality();
    }
    const QStringList extensions = format_extensions(target);
    QFileDialog dialog(this, QStringLiteral("Save as %1").arg(target),
                       suggested_conversion_path(document.current_file_path, last_directory, extensions.first()),
                       conversion_filter(target, extensions));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString path = _ask_for_file(dialog);
    if (path.isEmpty()) return;
    // A format of one picture gets the frame shown, and the status line
    // says so.
    const int frames = document.current_image->frame_count();
    const bool every_frame = format_keeps_frames(target);
    const RasterImage source = every_frame ? *document.current_image : _shown_image();

    // Preparing the picture keeps its size, so the ICNS size question comes
    // first, before any work; then preparation and write run as one piece
    // of long work.
    if (target == QLatin1String("ICNS") && !is_standard_icns_size(source.width(), source.height())) {
        const auto answer = plain_question(
            this, QStringLiteral("ICNS Size Warning"),
            icns_size_warning_text(source.width(), source.height(), icns_writer_name()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }
    const QString converting = QStringLiteral("Converting to %1...").arg(target);
    try {
        // The resolution comes from the image as it was: a flattened canvas
        // has none of its own.
        const EncodeOptions options = conversion_options(source, target, quality);
        RasterImage prepared = source;
        bool writing = false;
        try {
            if (!_run_long_work(converting, [&] {
                    prepared = edit_every_frame(prepared, [&target](RasterImage frame) {
                        frame = in_format_colours(frame, target);
                        if (needs_white_background(target, frame.mode())) frame = flatten_over_white(frame);
                        if (needs_rgba_for_icns(target, frame.mode())) frame = convert_to_rgba(frame);
                        return frame;
                    });
                    writing = true;
                    encode_image_as(prepared, path, target, options);
                })) {
                return;
            }
        } catch (const std::exception& error) {
            if (!writing || target != QLatin1String("ICNS")) throw;
            plain_critical(this, QStringLiteral("ICNS Save Error"),
                           icns_save_error_text(QString::fromUtf8(error.what()), icns_writer_name()));
            return;
        }
        // From here on the document is the converted file, not a view of
        // the JPEG it may have been opened from.
        prepared.set_lossless_jpeg(std::nullopt);
        document.current_file_path = path;
        last_directory = QFileInfo(path).absolutePath();
        // The frames that are gone stop showing.
        _saved_frames(prepared);
        document.current_image = prepared;
        update_status();
        status_bar->showMessage(prepared.frame_count() < frames
                                    ? QStringLiteral("Converted the shown frame of %1").arg(frames)
                                    : QStringLiteral("Converted to %1: %2").arg(target, QFileInfo(path).fileName()),
                                CONVERTED_MESSAGE_MS);
    } catch (const std::exception& error) {
        plain_critical(this, QStringLiteral("Error"),
                       QStringLiteral("Failed to convert image:\n%1").arg(QString::fromUtf8(error.what())));
    }
}
