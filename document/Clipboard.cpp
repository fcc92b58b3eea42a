// Edit ▸ Copy and Edit ▸ Paste: the shown picture to other programs, and a
// picture from them as a new document that has no file yet.

#include "app/FileDrop.h"
#include "app/Quorvane.h"
#include "document/PlainMessageBox.h"
#include "imaging/AvailableMemory.h"
#include "imaging/DisplayAlpha.h"
#include "imaging/ImagingError.h"
#include "imaging/MemoryBudget.h"
#include "imaging/vips/QtImageBridge.h"
#include "view/DisplayPixmap.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QUrl>

namespace {

constexpr int CLIPBOARD_MESSAGE_MS = 3000;
const QString PNG_TYPE = QStringLiteral("image/png");

// A local file the clipboard names: as URLs (a file manager's copy), or as
// one line of text holding a path or a file URL.
std::optional<QString> named_file(const QMimeData& data) {
    if (std::optional<QString> path = dropped_image_path(data)) return path;
    if (!data.hasText()) return std::nullopt;
    const QString text = data.text().trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char('\n'))) return std::nullopt;
    const QString path = text.startsWith(QLatin1String("file:")) ? QUrl(text).toLocalFile() : text;
    if (QFileInfo(path).isAbsolute() && QFileInfo(path).isFile()) return path;
    return std::nullopt;
}

// The picture the clipboard holds: Qt's own image type, or PNG bytes from
// a program that offers only those.
QImage clipboard_picture(const QMimeData& data) {
    if (data.hasImage()) {
        const QImage image = qvariant_cast<QImage>(data.imageData());
        if (!image.isNull()) return image;
    }
    if (data.hasFormat(PNG_TYPE)) return QImage::fromData(data.data(PNG_TYPE), "PNG");
    return QImage();
}

// What Copy holds at once: the picture's bitmap, its copy with straight
// alpha when it has alpha, and the PNG made of that, which comes to about
// a bitmap's size at most.
std::int64_t copy_bytes(const RasterImage& picture) {
    const std::int64_t bitmap = display_bitmap_bytes(picture.width(), picture.height());
    return (picture.has_alpha() ? 3 : 2) * bitmap;
}

}  // namespace

void Quorvane::_create_clipboard_actions(QMenu* edit) {
    auto* copy = new QAction(QStringLiteral("&Copy"), this);
    copy->setShortcut(QKeySequence::Copy);
    connect(copy, &QAction::triggered, this, [this] { copy_image(); });
    edit->addAction(copy);
    auto* paste = new QAction(QStringLiteral("&Paste"), this);
    paste->setShortcut(QKeySequence::Paste);
    connect(paste, &QAction::triggered, this, [this] { paste_image(); });
    edit->addAction(paste);
}

void Quorvane::copy_image() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { copy_image(); });
    if (!passage) return;
    if (!document.current_image) {
        _warn_no_image();
        return;
    }
    try {
        const RasterImage picture = _shown_image();
        const QString action = tr("copy %1×%2 pixels").arg(picture.width()).arg(picture.height());
        require_memory(copy_bytes(picture), available_memory_now(), action);
        QImage shown = to_display_with_alpha(picture, standard_output_colour());
        // Straight alpha is what PNG stores and what other programs read.
        shown = shown.convertToFormat(shown.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Qt gives back a null picture, or writes no PNG, where it could not
        // allocate the memory: nothing goes on the clipboard then.
        if (shown.isNull() || !shown.save(&buffer, "PNG")) throw ImagingError(tr("not enough memory to %1").arg(action));
        auto* data = new QMimeData;
        data->setImageData(shown);
        data->setData(PNG_TYPE, png);
        QGuiApplication::clipboard()->setMimeData(data);
        status_bar->showMessage(
            QStringLiteral("Copied %1×%2 picture").arg(QString::number(shown.width()), QString::number(shown.height())),
            CLIPBOARD_MESSAGE_MS);
    } catch (const std::exception& error) {
        plain_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to copy image:\n%1").arg(error.what()));
    }
}

void Quorvane::paste_image() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { paste_image(); });
    if (!passage) return;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data) {
        if (const std::optional<QString> path = named_file(*data)) {
            _open_chosen_file(*path);
            return;
        }
    }
    const QImage picture = data ? clipboard_picture(*data) : QImage();
    if (picture.isNull()) {
        status_bar->showMessage(QStringLiteral("The clipboard holds no picture"), CLIPBOARD_MESSAGE_MS);
        return;
    }
    if (!_may_discard_changes()) return;
    try {
        RasterImage image = raster_from_qimage(picture);
        QPixmap pixmap = make_display_pixmap(image);
        document.current_image = std::move(image);
        document.current_file_path.reset();
        document.current_pixmap = std::move(pixmap);
        document.untitled_name = QStringLiteral("Pasted image");
        document.current_file_frames = 1;
        reset_history();
        update_image_display();
        update_status();
        // No file holds this picture: unsaved until Save (as Save As,
        // there being no file) writes one, whatever Undo and Redo do.
        document.clean_position.reset();
        _update_unsaved_flag();
    } catch (const std::exception& error) {
        plain_critical(this, QStringLiteral("Error"), QStringLiteral("Failed to paste image:\n%1").arg(error.what()));
    }
}
