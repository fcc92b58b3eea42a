// The document on the screen: its display bitmap made again, the title and
// summary, Close Image and quitting.

#include "app/Quorvane.h"
#include "document/PlainMessageBox.h"
#include "document/Summary.h"
#include "view/DisplayPixmap.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <QScrollArea>
#include <QStatusBar>
#include <iostream>

QString Quorvane::_document_name() const {
    return document.current_file_path ? display_file_name(document.current_file_path) : document.untitled_name;
}

void Quorvane::update_status() {
    const QString base_title = QStringLiteral("%1 - %2").arg(APP_NAME, ORG_NAME);
    if (!document.current_image) {
        setWindowTitle(base_title);
        _summary = QStringLiteral("Ready");
    } else {
        // Qt puts the modified mark where "[*]" stands; a "[*]" of the file
        // name's own is doubled so that it shows as written.
        const QString shown_name = _document_name();
        QString name = shown_name;
        name.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
        setWindowTitle(QStringLiteral("%1[*] - %2").arg(name, base_title));
        _summary = summary_line_named(_shown_image(), shown_name);
    }
    setWindowModified(document.has_unsaved_changes);
    status_bar->showMessage(_summary);
}

void Quorvane::_update_summary_of_shown_frame() {
    const QString summary = summary_line_named(_shown_image(), _document_name());
    if (summary == _summary) return;
    const bool summary_showing = status_bar->currentMessage() == _summary;
    _summary = summary;
    if (summary_showing) status_bar->showMessage(_summary);
}

void Quorvane::update_display_from_current_image() {
    if (!document.current_image) return;
    try {
        document.current_pixmap = make_display_pixmap(*document.current_image);
    } catch (const std::exception& error) {
        std::cout << "Display update error: " << error.what() << std::endl;
        return;
    }
    update_image_display();
    update_status();
}

void Quorvane::_warn_no_image() {
    plain_warning(this, QStringLiteral("Warning"), QStringLiteral("No image loaded"));
}

bool Quorvane::_may_discard_changes() {
    if (!document.has_unsaved_changes) return true;
    const auto answer =
        plain_question(this, QStringLiteral("Close Image"),
                       QStringLiteral("Close the current image? Any unsaved changes will be lost."),
                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    return answer == QMessageBox::Yes;
}

bool Quorvane::_may_replace_document() {
    // A document with unsaved edits is only ever set aside by an open its
    // user agreed to; giving that open up does not undo the answer.
    if (_give_up_first_view() || _replacement_agreed) return true;
    return _may_discard_changes();
}

void Quorvane::close_image() {
    const auto passage = _pass(CommandGate::Kind::work, [this] { close_image(); });
    if (!passage) return;
    if (!document.current_image) return;
    if (!_may_discard_changes()) return;
    _close_document();
}

void Quorvane::_close_document() {
    // Nothing is left for a slideshow to show or to step from.
    stop_slideshow();
    document.current_image.reset();
    document.current_file_path.reset();
    document.untitled_name = QStringLiteral("Untitled");
    document.current_pixmap = QPixmap();
    _follow_current_frames();
    _show_placeholder();
    update_status();
    reset_history();
    document.current_file_frames = 1;
}

void Quorvane::closeEvent(QCloseEvent* event) {
    // The work refers to the window's state: the window stays until it is
    // over or cancelled; a file opening gives way.
    const auto passage = _pass(CommandGate::Kind::replace, [this] { close(); });
    if (!passage) {
        event->ignore();
        return;
    }
    // Quitting with unsaved edits would lose them for good: there is no
    // history after the window is gone.
    if (!_may_replace_document()) {
        event->ignore();
        return;
    }
    _remember_window_settings();
    QMainWindow::closeEvent(event);
}
