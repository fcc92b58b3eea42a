// File ▸ Save and File ▸ Save As.

#include "app/Quorvane.h"
#include "app/RecentFiles.h"
#include "document/PlainMessageBox.h"
#include "document/SaveOptions.h"
#include "imaging/ImageEncoder.h"
#include "imaging/ImagingError.h"
#include "imaging/LosslessJpegWriter.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>
#include <algorithm>

namespace {

constexpr int SAVED_MESSAGE_MS = 3000;

void show_save_error(QWidget* parent, const std::exception& error) {
    plain_critical(parent, QStringLiteral("Error"),
                   QStringLiteral("Failed to save image:\n%1").arg(QString::fromUtf8(error.what())));
}

// The path taken is named only when it matters: a JPEG whose coefficients
// were moved rather than encoded again.
QString saved_message(const QString& path, bool lossless) {
    const QString saved = QStringLiteral("Saved: %1").arg(QFileInfo(path).fileName());
    return lossless ? saved + QStringLiteral(" (lossless)") : saved;
}

// A JPEG target gets the document's JPEG file turned and cut without
// re-encoding when nothing else has touched its pixels; everything else is
// encoded. True when the lossless path was taken.
bool write_image(const RasterImage& image, const QString& path, bool save_as) {
    const EncodeOptions options = save_options(image, path, save_as);
    if (is_jpeg_path(path) && save_jpeg_losslessly(image, path, options.dpi)) return true;
    encode_image(image, path, options);
    return false;
}

QString saving_message(const QString& path) { return QStringLiteral("Saving %1...").arg(QFileInfo(path).fileName()); }

// What to do when Save meets a file of a format the program reads but
// cannot write (".avif", ".heic", ".ppm" ...): the encoder's "unknown file
// extension" says nothing of the way out. Empty when the format is written.
QString unwritable_format_text(const QString& path) {
    if (can_encode_extension(path)) return QString();
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.isEmpty()) return QString();
    return QStringLiteral("%1 cannot write %2 files; use Save As or Convert Format to choose one it can write.")
        .arg(APP_NAME, suffix.toUpper());
}

}  // namespace

bool Quorvane::_may_drop_frames(const QString& path) {
    const int frames = std::max(document.current_file_frames, document.current_image ? document.current_image->frame_count() : 1);
    if (frames <= 1) return true;
    // A format of frames gets every frame the document holds.
    if (extension_keeps_frames(path) && document.current_image && document.current_image->frame_count() >= document.current_file_frames) {
        return true;
    }
    const QString name = document.current_file_path ? QFileInfo(*document.current_file_path).fileName() : _document_name();
    const auto answer = plain_warning(
        this, QStringLiteral("Save Image"),
        QStringLiteral("%1 holds %2 frames. Saving keeps only the one shown; the others will be lost. Save anyway?")
            .arg(name, QString::number(frames)),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

RasterImage Quorvane::_image_to_save(const QString& path) const {
    return extension_keeps_frames(path) ? *document.current_image : _shown_image();
}

void Quorvane::_saved_frames(const RasterImage& written) {
    document.current_file_frames = written.frame_count();
    if (written.frame_count() == document.current_image->frame_count()) return;
    // The file holds the frame that showed, and so does the document now.
    document.current_pixmap = _shown_bitmap();
    document.current_image = written;
    update_image_display();
}

void Quorvane::save_image() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { save_image(); });
    if (!passage) return;
    if (!document.current_image) {
        plain_warning(this, QStringLiteral("Warning"), QStringLiteral("No image to save"));
        return;
    }
    if (!document.current_file_path) {
        _save_image_as();
        return;
    }
    const QString path = *document.current_file_path;
    if (const QString refusal = unwritable_format_text(path); !refusal.isEmpty()) {
        show_save_error(this, ImagingError(refusal));
        return;
    }
    if (!_may_drop_frames(path)) return;
    bool lossless = false;
    const RasterImage image = _image_to_save(path);
    try {
        if (!_run_long_work(saving_message(path), [&] { lossless = write_image(image, path, false); })) return;
    } catch (const std::exception& error) {
        show_save_error(this, error);
        return;
    }
    _saved_frames(image);
    mark_clean();
    remember_recent_file(path);
    // The title already names this file; the summary is not rewritten.
    status_bar->showMessage(saved_message(path, lossless), SAVED_MESSAGE_MS);
}

void Quorvane::save_image_as() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { save_image_as(); });
    if (!passage) return;
    _save_image_as();
}

void Quorvane::_save_image_as() {
    if (!document.current_image) {
        plain_warning(this, QStringLiteral("Warning"), QStringLiteral("No image to save"));
        return;
    }
    const QString suggested =
        document.current_file_path ? *document.current_file_path : QDir(last_directory).filePath(QStringLiteral("untitled.png"));
    QFileDialog dialog(this, QStringLiteral("Save Image As"), QFileInfo(suggested).absolutePath(),
                       save_name_filters().join(QStringLiteral(";;")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The list starts at the document's own type, and a name typed without
    // an extension gets the selected type's. The filter goes first: chosen
    // after the name, it would rewrite a ".jpeg" as ".jpg".
    const QString initial_filter = initial_save_filter(document.current_file_path, document.current_image->format());
    dialog.selectNameFilter(initial_filter);
    dialog.setDefaultSuffix(default_save_suffix(initial_filter, initial_filter));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, initial_filter](const QString& filter) {
        dialog.setDefaultSuffix(default_save_suffix(filter, initial_filter));
    });
    dialog.selectFile(QFileInfo(suggested).fileName());
    const QString path = _ask_for_file(dialog);
    if (path.isEmpty()) return;
    // Into a format of one picture, the question Save asks; No leaves the
    // document where it was.
    if (!_may_drop_frames(path)) return;

    // The next file dialog opens where the user went. The document itself
    // moves to the chosen file only once that file has been written: after
    // a failed write it is still the file it was, and Save writes there.
    last_directory = QFileInfo(path).absolutePath();
    bool lossless = false;
    const RasterImage image = _image_to_save(path);
    try {
        if (!_run_long_work(saving_message(path), [&] { lossless = write_image(image, path, true); })) return;
    } catch (const std::exception& error) {
        show_save_error(this, error);
        return;
    }
    document.current_file_path = path;
    _saved_frames(image);
    mark_clean();
    remember_recent_file(path);
    update_status();
    status_bar->showMessage(saved_message(path, lossless), SAVED_MESSAGE_MS);
}
