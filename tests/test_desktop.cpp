// Desktop integration: a file named on the command line or dropped on the
// window opens as File ▸ Open opens it; the window's icon; the installed
// desktop entry and metainfo agree with the program and claim only what it
// opens.

#include "app/AppIcon.h"
#include "app/AppInfo.h"
#include "app/CommandLine.h"
#include "app/Quorvane.h"
#include "imaging/ImageDecoder.h"
#include "imaging/ImageEncoder.h"
#include "imaging/ReadableExtensions.h"
#include "imaging/vips/QtImageBridge.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"
#include "view/ImageView.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImageWriter>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

// How a file reaches the window in the cases below.
enum class Way { command_line, drop };

}  // namespace

// Registers Way with the meta-type system so that QTest::addColumn<Way> and QFETCH can carry it in
// data tables. The macro specializes a template in the global namespace, which is why the
// anonymous namespace is closed around it and then reopened.
Q_DECLARE_METATYPE(Way)

namespace {

// What the window shows of its document, to compare one way in with another.
struct Opened {
    // When there is no image, size and mode keep their defaults, so two empty windows still
    // compare equal on them.
    bool has_image = false;
    QSize size;
    QString mode;
    QString path;
    QString title;
    QString status;
    QString last_directory;
    // The size the image label shows the picture at. It depends on the fit and the window's size
    // as well as on the image.
    QSize view;

    // Members are initialized in declaration order. has_image comes first, so the size and mode
    // initializers can rely on it before they dereference current_image.
    explicit Opened(const Quorvane& window)
        : has_image(window.document.current_image.has_value()),
          size(has_image ? QSize(window.document.current_image->width(), window.document.current_image->height()) : QSize()),
          mode(has_image ? window.document.current_image->mode() : QString()),
          path(window.document.current_file_path.value_or(QString())),
          title(window.windowTitle()),
          status(window.status_bar->currentMessage()),
          last_directory(window.last_directory),
          view(window.image_label->shown_size()) {}
};

// QMimeData is a QObject and cannot be copied, so it lives on the heap. The unique_ptr lets a
// caller swap in other data, and it must outlive the drag and drop events that point at it.
std::unique_ptr<QMimeData> urls_data(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Sends a drag entering the window's middle and, when the window takes it,
// the drop; reports whether each was accepted and the action answered.
struct DropResult {
    bool entered = false;
    bool dropped = false;
    Qt::DropAction action = Qt::IgnoreAction;
};

DropResult drop_on(Quorvane& window, const QMimeData& data,
                   Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    // Both events land on the same point. The enter event takes a QPoint and the drop a QPointF,
    // so the middle is rounded for the first.
    const QPointF middle(window.width() / 2.0, window.height() / 2.0);
    DropResult result;
    QDragEnterEvent enter(middle.toPoint(), actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    // Whether the event is accepted is read after sendEvent returns, because the window's handler
    // decides it during delivery.
    result.entered = enter.isAccepted();
    // Qt delivers a drop only to a widget that accepted the enter, so a refused drag stops here.
    // In that case dropped stays false and action stays Qt::IgnoreAction.
    if (!result.entered) return result;
    QDropEvent drop(middle, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    result.dropped = drop.isAccepted();
    // This is the action the window chose from those offered. The callers expect Qt::CopyAction,
    // so the source keeps its file.
    result.action = drop.dropAction();
    return result;
}

// Brings `path` to `window` the given way and lets the window act on it.
void bring(Quorvane& window, Way way, const QString& path) {
    // "quorvane" fills the place of the program name, so the path is the first argument after it.
    if (way == Way::command_line) {
        open_command_line_image(window, {QStringLiteral("quorvane"), path});
    } else {
        // The path goes in as a file: URL, which is how a file manager offers a local file.
        const auto data = urls_data({QUrl::fromLocalFile(path)});
        const DropResult result = drop_on(window, *data);
        // A failed QVERIFY or QCOMPARE returns only from bring itself. That is why each caller
        // checks QTest::currentTestFailed() before it goes on.
        QVERIFY(result.entered && result.dropped);
        QCOMPARE(result.action, Qt::CopyAction);
    }
    // The open waits for the event loop, as it does after start-up or a drop.
    QCoreApplication::processEvents();
}

// The keys of the [Desktop Entry] group of a desktop entry file.
QMap<QString, QString> desktop_entry(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty map, so the callers' comparisons then fail on empty values
    // rather than stopping the run.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    QMap<QString, QString> keys;
    bool in_group = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each group header switches collecting on or off, so only keys under [Desktop Entry] are
        // kept and any later group ends it. A key is the text before the first '=', and the value
        // is everything after that, so "Exec=quorvane %f" gives Exec → "quorvane %f". A repeated
        // key keeps its last value, and lines without '=' are passed over.
        if (line.startsWith(QLatin1Char('['))) in_group = line == QLatin1String("[Desktop Entry]");
        else if (in_group && line.contains(QLatin1Char('='))) keys[line.section('=', 0, 0)] = line.section('=', 1);
    }
    return keys;
}

// A file of MIME type `type` holding a small picture, written by Qt's
// writer when it has one, else by libvips's.
QString write_fixture_of_type(const QString& folder, const QString& type, QSize size) {
    const QMimeType mime = QMimeDatabase().mimeTypeForName(type);
    // The file gets the type's usual suffix, so a decoder that looks at the extension sees the one
    // the desktop would hand over.
    const QString path = QDir(folder).filePath(QStringLiteral("fixture.") + mime.preferredSuffix());
    // These are the formats Qt's image writers offer for the type; the first of them is used
    // below.
    const QList<QByteArray> qt_formats = QImageWriter::imageFormatsForMimeType(type.toLatin1());
    if (type == QLatin1String("image/x-tga")) {
        // Neither Qt nor libvips writes TGA: 24-bit rows, blue first.
        const QImage picture = fixtures::pattern(size.width(), size.height()).convertToFormat(QImage::Format_BGR888);
        QByteArray rows;
        for (int y = 0; y < picture.height(); ++y) {
            // Only width × 3 bytes of each scan line are copied. QImage pads its lines to 4-byte
            // multiples, and those pad bytes must not reach the file.
            rows.append(reinterpret_cast<const char*>(picture.constScanLine(y)), qsizetype(picture.width()) * 3);
        }
        fixtures::write_bytes(path, fixtures::tga(2, size.width(), size.height(), 24, rows));
    } else if (!qt_formats.isEmpty()) {
        // Qt's writer is chosen whenever it has a format for the type. libvips is reached only for
        // types Qt cannot write.
        fixtures::write_qimage(path, fixtures::pattern(size.width(), size.height()), qt_formats.first().constData());
    } else {
        // HEIF is written with AV1 inside: libx265, the HEVC encoder, leaves an
        // allocation behind that the sanitized suite reports as a leak. The
        // container, and the loader that reads it, are the same.
        const QString options = type == QLatin1String("image/heif") ? QStringLiteral("[compression=av1]") : QString();
        // The options string is appended to the path in libvips's bracket syntax for save options.
        fixtures::write_vips(path, size.width(), size.height(), 3, options);
    }
    return path;
}

}  // namespace

// Qt Test runs the private slots in declaration order. initTestCase runs once before the rest,
// cleanupTestCase once after, and cleanup after each data row, whether it passed or failed.
class DesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // photo.png and second.jpg have different sizes, 60 × 40 and 50 × 30. That lets a later
        // check tell from the width which file is open.
        fixtures::write_vips(dir_.filePath("photo.png"), 60, 40, 3, QString(), 300);
        fixtures::write_vips(dir_.filePath("second.jpg"), 50, 30, 3);
        // app.ico is encoded from a 300 × 300 picture with alpha, so opening it goes through the
        // icon path and its frame choice.
        encode_image(raster_from_qimage(fixtures::pattern(300, 300, QImage::Format_ARGB32)), dir_.filePath("app.ico"));
        // notes.txt is the file that exists but holds no picture, used for the "cannot identify"
        // rows.
        fixtures::write_bytes(dir_.filePath("notes.txt"), "not a picture");
        QVERIFY(QDir(dir_.path()).mkdir("folder"));
        // The starting folder is saved so that cleanupTestCase can restore it. Relative
        // command-line names in this test resolve against dir_.
        start_directory_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir_.path()));
    }

    void cleanupTestCase() { QDir::setCurrent(start_directory_); }

    // Called after each row, so whatever modal handlers a row set up and never used do not act on
    // the next row's boxes.
    void cleanup() { modal::cancel_pending(); }

    void command_line_names_the_first_path_data() {
        QTest::addColumn<QStringList>("arguments");
        // Each row's arguments are parsed without touching the disk. /pictures/a.png and folder
        // are named whether or not they hold a picture.
        QTest::addColumn<QString>("expected");  // relative to the working folder; empty for none
        QTest::newRow("no arguments") << QStringList{"quorvane"} << "";
        QTest::newRow("relative path") << QStringList{"quorvane", "photo.png"} << "photo.png";
        QTest::newRow("absolute path") << QStringList{"quorvane", "/pictures/a.png"} << "/pictures/a.png";
        QTest::newRow("only the first") << QStringList{"quorvane", "photo.png", "second.jpg"} << "photo.png";
        // Anything starting with '-' before the name is passed over, short or long. The first
        // argument that is not an option is the path.
        QTest::newRow("options passed over") << QStringList{"quorvane", "--verbose", "-x", "second.jpg"} << "second.jpg";
        // After "--" every argument is a name, even one that starts with '-'. The first of them
        // still wins over b.png.
        QTest::newRow("a name after --") << QStringList{"quorvane", "--", "-dash.png", "b.png"} << "-dash.png";
        QTest::newRow("empty argument passed over") << QStringList{"quorvane", "", "photo.png"} << "photo.png";
        QTest::newRow("only options") << QStringList{"quorvane", "--help"} << "";
        QTest::newRow("folder is a path too") << QStringList{"quorvane", "folder"} << "folder";
    }

    void command_line_names_the_first_path() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        const std::optional<QString> path = command_line_image(arguments);
        if (expected.isEmpty()) {
            QVERIFY(!path);
        } else {
            QVERIFY(path);
            // QDir::absoluteFilePath leaves an absolute path as it is and puts the working folder
            // in front of a relative one. With the working folder at dir_, "photo.png" becomes
            // dir_/photo.png.
            QCOMPARE(*path, QDir::current().absoluteFilePath(expected));
        }
    }

    void each_way_opens_as_file_open_does_data() {
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("name");
        QTest::newRow("command line, png") << Way::command_line << "photo.png";
        QTest::newRow("command line, icon file") << Way::command_line << "app.ico";
        QTest::newRow("drop, png") << Way::drop << "photo.png";
        QTest::newRow("drop, icon file") << Way::drop << "app.ico";
    }

    void each_way_opens_as_file_open_does() {
        QFETCH(Way, way);
        QFETCH(QString, name);
        const QString path = dir_.filePath(name);

        // The reference window is opened through the File ▸ Open path that open_in drives. Each
        // other way of opening is compared against it.
        Quorvane by_dialog;
        by_dialog.show();
        open_in(by_dialog, path);
        QVERIFY(by_dialog.document.current_image);

        Quorvane window;
        window.show();
        bring(window, way, path);
        // bring returns early when its own checks fail, so the rest of the row is skipped rather
        // than checking a window that never opened.
        if (QTest::currentTestFailed()) return;
        QVERIFY(window.document.current_image);
        QCOMPARE(window.document.current_file_path.value_or(QString()), path);
        // Opening from either way also moves the folder the next Open dialog starts in to the
        // file's folder.
        QCOMPARE(window.last_directory, dir_.path());
        // Same decoding, same icon frame, same summary or frame message.
        const Opened expected(by_dialog);
        const Opened actual(window);
        QCOMPARE(actual.size, expected.size);
        QCOMPARE(actual.mode, expected.mode);
        QCOMPARE(actual.path, expected.path);
        QCOMPARE(actual.title, expected.title);
        QCOMPARE(actual.status, expected.status);
        QCOMPARE(actual.last_directory, expected.last_directory);
        QCOMPARE(actual.view, expected.view);
        // Comparing images compares pixels, so both ways must have built the same pixmap, not just
        // one of the same size.
        QCOMPARE(window.document.current_pixmap.toImage(), by_dialog.document.current_pixmap.toImage());
        QVERIFY(!window.document.has_unsaved_changes);
    }

    void a_bad_path_gives_the_open_error_box_data() {
        QTest::addColumn<Way>("way");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cause");  // part of the error the box names
        // cause is a piece of the decoder's or file system's error text that the box must pass on
        // inside its own message.
        QTest::newRow("command line, missing file") << Way::command_line << "missing.png" << "No such file";
        QTest::newRow("command line, not an image") << Way::command_line << "notes.txt" << "cannot identify";
        QTest::newRow("command line, a folder") << Way::command_line << "folder" << "is a directory";
        // Drops are tried only with a file that exists. A folder drop is refused at the drag, as
        // drops_of_other_things_are_ignored checks.
        QTest::newRow("drop, not an image") << Way::drop << "notes.txt" << "cannot identify";
    }

    void a_bad_path_gives_the_open_error_box() {
        QFETCH(Way, way);
        QFETCH(QString, name);
        QFETCH(QString, cause);
        Quorvane window;
        window.show();
        // The answer is set up before the file is brought, because the error box is modal and
        // would otherwise wait for a click that never comes.
        auto record = modal::answer_message_box(QMessageBox::Ok);
        bring(window, way, dir_.filePath(name));
        if (QTest::currentTestFailed()) return;
        QVERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Error"));
        QCOMPARE(record->icon, QMessageBox::Critical);
        QVERIFY2(record->text.startsWith(QLatin1String("Failed to open image:\n")), qPrintable(record->text));
        QVERIFY2(record->text.contains(cause), qPrintable(record->text));
        // The window stays as it started, over which the box stood.
        QVERIFY(!window.document.current_image);
        QCOMPARE(window.image_label->text(), QStringLiteral("No image loaded"));
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Ready"));
    }

    void a_command_line_without_a_path_opens_nothing() {
        Quorvane window;
        window.show();
        auto record = modal::answer_message_box(QMessageBox::Ok);
        // The argument list holds only an option and no path, so there is nothing to open.
        open_command_line_image(window, {QStringLiteral("quorvane"), QStringLiteral("--unknown-option")});
        // The open is queued to the event loop, so events are processed before checking that no
        // box came and nothing opened.
        QCoreApplication::processEvents();
        QVERIFY(!record->seen);
        QVERIFY(!window.document.current_image);
        QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Ready"));
    }

    void drops_of_other_things_are_ignored_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("taken");     // the window accepts the drag
        QTest::addColumn<QString>("opened");  // file name, empty for none
        // Plain text holding a path is not a URL list, so the window does not take the drag.
        QTest::newRow("text") << "text" << false << "";
        QTest::newRow("remote url") << "remote" << false << "";
        QTest::newRow("a folder") << "folder" << false << "";
        // The window opens by copying only. A source that offers Qt::MoveAction alone is refused
        // rather than answered with a move.
        QTest::newRow("a source that only moves") << "move only" << false << "";
        // The list holds a remote URL, a folder, second.jpg and photo.png in that order. The
        // remote URL and the folder are passed over, and the first local file, second.jpg, opens.
        QTest::newRow("several files: the first local one") << "several" << true << "second.jpg";
    }

    void drops_of_other_things_are_ignored() {
        QFETCH(QString, kind);
        QFETCH(bool, taken);
        QFETCH(QString, opened);
        const QUrl remote(QStringLiteral("https://example.com/photo.png"));
        auto data = std::make_unique<QMimeData>();
        // Copy and Move are offered here, not Link. Only the move-only row changes this.
        Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        if (kind == QLatin1String("text")) data->setText(dir_.filePath("photo.png"));
        if (kind == QLatin1String("remote")) data = urls_data({remote});
        if (kind == QLatin1String("folder")) data = urls_data({QUrl::fromLocalFile(dir_.filePath("folder"))});
        if (kind == QLatin1String("move only")) {
            data = urls_data({QUrl::fromLocalFile(dir_.filePath("photo.png"))});
            actions = Qt::MoveAction;
        }
        if (kind == QLatin1String("several")) {
            data = urls_data({remote, QUrl::fromLocalFile(dir_.filePath("folder")),
                              QUrl::fromLocalFile(dir_.filePath("second.jpg")),
                              QUrl::fromLocalFile(dir_.filePath("photo.png"))});
        }

        Quorvane window;
        window.show();
        auto record = modal::answer_message_box(QMessageBox::Ok);
        // Drops here go through drop_on directly rather than through bring, because most rows
        // expect the drag to be refused.
        const DropResult result = drop_on(window, *data, actions);
        // Events are processed here because a taken drop opens its file from the event loop, not
        // inside the drop handler.
        QCoreApplication::processEvents();
        QVERIFY(!record->seen);
        QCOMPARE(result.entered, taken);
        QCOMPARE(result.dropped, taken);
        if (opened.isEmpty()) {
            QVERIFY(!window.document.current_image);
            QCOMPARE(window.status_bar->currentMessage(), QStringLiteral("Ready"));
        } else {
            QCOMPARE(result.action, Qt::CopyAction);  // never a move: the source keeps its file
            QCOMPARE(window.document.current_file_path.value_or(QString()), dir_.filePath(opened));
        }
    }

    void a_drop_on_an_edited_image_asks_first_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << true;
        QTest::newRow("No") << int(QMessageBox::No) << false;
    }

    void a_drop_on_an_edited_image_asks_first() {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        Quorvane window;
        window.show();
        open_in(window, dir_.filePath("photo.png"));
        // The rotation sets the unsaved flag and puts one step on the undo stack. That is what
        // makes the drop ask first.
        window.rotate_image(90);
        QVERIFY(window.document.has_unsaved_changes);
        auto record = modal::answer_message_box(QMessageBox::StandardButton(answer));
        bring(window, Way::drop, dir_.filePath("second.jpg"));
        if (QTest::currentTestFailed()) return;
        // QTRY_VERIFY keeps processing events for up to five seconds, because the question comes
        // only once the queued open runs.
        QTRY_VERIFY(record->seen);
        QCOMPARE(record->title, QStringLiteral("Close Image"));
        if (replaced) {
            QTRY_COMPARE(window.document.current_file_path.value_or(QString()), dir_.filePath("second.jpg"));
            // A width of 50 is second.jpg's, so the new file really replaced photo.png.
            QCOMPARE(window.document.current_image->width(), 50);
            QVERIFY(!window.document.has_unsaved_changes);
            QVERIFY(window.document.undo_stack.isEmpty());  // a fresh history for the new file
        } else {
            QCOMPARE(window.document.current_file_path.value_or(QString()), dir_.filePath("photo.png"));
            QVERIFY(window.document.has_unsaved_changes);
            // One undo step is the rotation, kept because No leaves the edited document as it was.
            QCOMPARE(window.document.undo_stack.size(), 1);
        }
    }

    void drops_anywhere_on_the_window_reach_it() {
        // Qt hands a drop to the nearest widget under the cursor that accepts
        // drops: none of the window's own widgets may take it first.
        Quorvane window;
        // The main window itself must accept drops for any drag to reach its handlers.
        QVERIFY(window.acceptDrops());
        // findChildren searches all descendants, so every nested widget is checked. A failure
        // names the class of the first one that takes drops.
        for (const QWidget* child : window.findChildren<QWidget*>()) {
            QVERIFY2(!child->acceptDrops(), child->metaObject()->className());
        }
    }

    void window_and_about_box_carry_the_icon() {
        const QIcon icon = application_icon();
        QList<QSize> sizes;
        // The expected list keeps APP_ICON_SIZES' order, and availableSizes must match it entry
        // for entry.
        for (int side : APP_ICON_SIZES) sizes << QSize(side, side);
        QCOMPARE(icon.availableSizes(), sizes);
        for (const QSize& size : sizes) {
            const QImage picture = icon.pixmap(size).toImage();
            QCOMPARE(picture.size(), size);
            // A rounded tile: clear in the corner, opaque in the middle.
            QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(picture.pixel(size.width() / 2, size.height() / 2)), 255);
        }

        Quorvane window;
        QCOMPARE(window.windowIcon().availableSizes(), sizes);
        QPixmap shown;
        // The handler copies the About box's pixmap and accepts the box, so show_about returns and
        // the pixmap can be checked.
        modal::on_next_of<QMessageBox>([&shown](QMessageBox* box) {
            shown = box->iconPixmap();
            box->accept();
        });
        window.show_about();
        QVERIFY(!shown.isNull());
        // Both sides are converted to ARGB32 first. Two pixmaps that hold the same picture can
        // still come back in different image formats.
        QCOMPARE(shown.toImage().convertToFormat(QImage::Format_ARGB32),
                 icon.pixmap(shown.size()).toImage().convertToFormat(QImage::Format_ARGB32));
    }

    void desktop_entry_and_metainfo_name_the_program() {
        const QDir data(QStringLiteral(QUORVANE_DATA_DIR));
        // The desktop entry file is named after APP_ID, and its Icon key must be that same id so
        // the desktop finds the installed SVG.
        const QMap<QString, QString> entry = desktop_entry(data.filePath(APP_ID + ".desktop"));
        QCOMPARE(entry.value("Name"), APP_NAME);
        QCOMPARE(entry.value("Icon"), APP_ID);
        // %f asks the desktop for a single file per launch. That fits the command line opening
        // only its first path.
        QCOMPARE(entry.value("Exec"), QStringLiteral("quorvane %f"));
        QVERIFY(QFile::exists(data.filePath("icons/" + APP_ID + ".svg")));

        QFile file(data.filePath(APP_ID + ".metainfo.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&file);
        QString id, launchable, name;
        QStringList releases;
        while (!xml.atEnd()) {
            // Only start elements matter. readElementText then moves the reader to the matching
            // end element, so a scan continues after it.
            if (xml.readNext() != QXmlStreamReader::StartElement) continue;
            if (xml.name() == QLatin1String("id")) id = xml.readElementText();
            else if (xml.name() == QLatin1String("launchable")) launchable = xml.readElementText();
            else if (xml.name() == QLatin1String("name")) name = xml.readElementText();
            else if (xml.name() == QLatin1String("release")) releases << xml.attributes().value("version").toString();
        }
        // A parse error would have stopped the loop early with fields unset, so it is reported
        // with its own message.
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(id, APP_ID);
        QCOMPARE(launchable, APP_ID + ".desktop");
        QCOMPARE(name, APP_NAME);
        QVERIFY2(releases.contains(VERSION), qPrintable(releases.join(',')));
    }

    // The types the desktop offers us are exactly those of the extensions
    // the program reads (and steps through in a folder): a type added to
    // one and not the other fails here.
    void desktop_entry_claims_the_readable_extensions() {
        const QMap<QString, QString> entry =
            desktop_entry(QDir(QStringLiteral(QUORVANE_DATA_DIR)).filePath(APP_ID + ".desktop"));
        const QStringList claimed = entry.value("MimeType").split(';', Qt::SkipEmptyParts);
        const QMimeDatabase types;
        QStringList read;
        for (const QString& extension : READABLE_EXTENSIONS) {
            // MatchExtension looks only at the name "x.<extension>", never at content, which is
            // how a file manager types a file before opening it.
            const QMimeType type = types.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
            // isDefault() means the database fell back to its catch-all type, so the extension has
            // no type the desktop could offer.
            QVERIFY2(!type.isDefault(), qPrintable(extension + QStringLiteral(" has no type")));
            // Several extensions can share one type, for example jpg and jpeg both map to
            // image/jpeg. The list keeps each type once.
            if (!read.contains(type.name())) read << type.name();
        }
        QStringList sorted_claimed = claimed;
        sorted_claimed.sort();
        read.sort();
        // Both lists are sorted, so the order of MimeType= does not matter. A type claimed twice
        // still makes the lists differ.
        QCOMPARE(sorted_claimed, read);
    }

    void every_type_the_desktop_entry_claims_opens_data() {
        QTest::addColumn<QString>("type");
        const QMap<QString, QString> entry =
            desktop_entry(QDir(QStringLiteral(QUORVANE_DATA_DIR)).filePath(APP_ID + ".desktop"));
        const QStringList types = entry.value("MimeType").split(';', Qt::SkipEmptyParts);
        // This guards against a missing or unparsed entry. With no types there would be no rows,
        // and the test would pass having checked nothing.
        QVERIFY(types.size() >= 10);
        // Each row is named after its type, so a failure says which type does not open.
        for (const QString& type : types) QTest::newRow(qPrintable(type)) << type;
    }

    void every_type_the_desktop_entry_claims_opens() {
        QFETCH(QString, type);
        // The type must be known to the system's MIME database, or it could never be offered for a
        // file.
        QVERIFY2(QMimeDatabase().mimeTypeForName(type).isValid(), "not a type the desktop knows");
        // Each row writes into a folder of its own, which is removed when the row ends.
        QTemporaryDir folder;
        QString path;
        // The writers throw when this machine has no encoder for the type. That is reported as a
        // failure naming the type, not as an escaped exception.
        try {
            path = write_fixture_of_type(folder.path(), type, QSize(32, 32));
        } catch (const std::exception& error) {
            QFAIL(qPrintable(QStringLiteral("cannot write a %1 file here: %2").arg(type, error.what())));
        }
        try {
            const RasterImage image = decode_image(path);
            // 32 × 32 went in, so a decoder that reads the file must give back the same size.
            QCOMPARE(QSize(image.width(), image.height()), QSize(32, 32));
        } catch (const std::exception& error) {
            QFAIL(qPrintable(QStringLiteral("%1 does not open: %2").arg(type, error.what())));
        }
    }

private:
    // One folder serves the whole test object and is deleted with it. It is also the working
    // folder while the tests run.
    QTemporaryDir dir_;
    QString start_directory_;
};

// QTEST_MAIN supplies main(), creates the application object and runs the slots. The .moc include
// is needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(DesktopTest)
#include "test_desktop.moc"
