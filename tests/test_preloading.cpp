// Preloading the neighbours of the shown file, through the real window over
// generated folders: a step to a preloaded file shows what was decoded
// ahead, a file changed since is decoded afresh, a damaged neighbour keeps
// nothing and says nothing, a step during a preload, and the
// unsaved-changes question still asked first.
//
// Whether a step decoded is seen from the file itself: once preloaded, the
// neighbour is rewritten with other pixels; the picture shown then tells
// which of the two was decoded.

#include "app/Quorvane.h"
#include "document/NeighbourPreloads.h"
#include "support/Fixtures.h"
#include "support/ModalDriver.h"
#include "support/WindowDriver.h"
#include "view/ImageView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

namespace {

const QSize PICTURE(64, 48);

// An uncompressed BMP of one colour: every picture of a size has the same
// file size, whatever its colour.
void write_flat(const QString& path, QColor colour, QSize size = PICTURE) {
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    fixtures::write_qimage(path, image, "bmp");
}

QColor shown_colour(const Quorvane& window) { return window.document.current_pixmap.toImage().pixelColor(0, 0); }

QString name_of(const Quorvane& window) {
    return window.document.current_file_path ? QFileInfo(*window.document.current_file_path).fileName() : QString();
}

bool set_modified(const QString& path, const QDateTime& time) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(time, QFileDevice::FileModificationTime);
}

}  // namespace

class PreloadingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir_.isValid()); }

    // 1.bmp red, 2.bmp green, 3.bmp blue, afresh for each case.
    void init() {
        folder_ = std::make_unique<QTemporaryDir>();
        QVERIFY(folder_->isValid());
        write_flat(file("1.bmp"), Qt::red);
        write_flat(file("2.bmp"), Qt::green);
        write_flat(file("3.bmp"), Qt::blue);
    }

    void cleanup() {
        modal::cancel_pending();
        folder_.reset();
    }

    // Each row: the step from 2.bmp, how its target is rewritten once
    // preloaded, and whether the preload is what is shown.
    void a_step_takes_the_preload_of_an_unchanged_file_data() {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("from_preload");
        QTest::newRow("next, unchanged") << true << "same size and time" << true;
        QTest::newRow("previous, unchanged") << false << "same size and time" << true;
        QTest::newRow("next, rewritten later") << true << "later time" << false;
        QTest::newRow("previous, another size") << false << "another size" << false;
    }

    void a_step_takes_the_preload_of_an_unchanged_file() {
        QFETCH(bool, forward);
        QFETCH(QString, change);
        QFETCH(bool, from_preload);
        const QString target = file(forward ? "3.bmp" : "1.bmp");
        const QColor before = forward ? QColor(Qt::blue) : QColor(Qt::red);
        Quorvane window;
        QSignalSpy ended(window.neighbour_preloads, &NeighbourPreloads::decode_ended);
        open_in(window, file("2.bmp"));
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 2, 20'000);
        QVERIFY(window.neighbour_preloads->holds(file("1.bmp")));
        QVERIFY(window.neighbour_preloads->holds(file("3.bmp")));

        const QDateTime modified = QFileInfo(target).lastModified();
        const qint64 size = QFileInfo(target).size();
        write_flat(target, Qt::yellow, change == "another size" ? QSize(65, 48) : PICTURE);
        QVERIFY(set_modified(target, change == "later time" ? modified.addSecs(5) : modified));
        if (change == "same size and time") QCOMPARE(QFileInfo(target).size(), size);

        if (forward) window.next_image();
        else window.previous_image();
        QCOMPARE(*window.document.current_file_path, target);
        QCOMPARE(shown_colour(window), from_preload ? before : QColor(Qt::yellow));
        const QSize shown = change == "another size" ? QSize(65, 48) : PICTURE;
        QCOMPARE(window.document.current_pixmap.size(), shown);
        QCOMPARE(QSize(window.document.current_image->width(), window.document.current_image->height()), shown);
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
        QVERIFY2(window.status_bar->currentMessage().startsWith(QFileInfo(target).fileName() + " | "),
                 qPrintable(window.status_bar->currentMessage()));
        // A preload is taken once: the other side's goes when the step lands elsewhere.
        QVERIFY(!window.neighbour_preloads->holds(target));
    }

    // The neighbour ahead cannot be decoded: the preload keeps nothing and
    // says nothing, the other side is preloaded, and the step to the damaged
    // file reports it as before.
    void a_damaged_neighbour_keeps_nothing_and_says_nothing() {
        QVERIFY(QFile::remove(file("3.bmp")));
        fixtures::write_bytes(file("3.png"), "\x89PNG\r\n\x1a\n and then nothing a decoder can use");
        Quorvane window;
        QSignalSpy ended(window.neighbour_preloads, &NeighbourPreloads::decode_ended);
        QSignalSpy messages(window.status_bar, &QStatusBar::messageChanged);
        open_in(window, file("2.bmp"));
        const QString summary = window.status_bar->currentMessage();
        messages.clear();
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 2, 20'000);
        QCOMPARE(ended.at(0), (QVariantList{file("3.png"), false}));
        QCOMPARE(ended.at(1), (QVariantList{file("1.bmp"), true}));
        QCOMPARE(window.neighbour_preloads->held(), qsizetype(1));
        QVERIFY(messages.isEmpty());
        QCOMPARE(window.status_bar->currentMessage(), summary);
        QVERIFY(QApplication::activeModalWidget() == nullptr);

        window.next_image();
        QCOMPARE(name_of(window), QStringLiteral("2.bmp"));
        QVERIFY2(window.status_bar->currentMessage().startsWith("Skipped 3.png: "),
                 qPrintable(window.status_bar->currentMessage()));
    }

    // A step while a neighbour is still decoding does not wait for it, and
    // the decode's result is not kept for a file that is no neighbour now.
    void a_step_during_a_preload_does_not_wait() {
        write_flat(file("0.bmp"), Qt::white);
        // Large enough that its decode is still running when the step comes.
        fixtures::write_qimage(file("3.bmp"), fixtures::pattern(3000, 2000), "bmp");
        Quorvane window;
        QSignalSpy ended(window.neighbour_preloads, &NeighbourPreloads::decode_ended);
        open_in(window, file("2.bmp"));
        // The decode starts on the idle timer and ends on a queued event:
        // between the two, running() holds.
        const QDeadlineTimer deadline(10'000);
        while (!window.neighbour_preloads->running() && !deadline.hasExpired()) QCoreApplication::processEvents();
        QVERIFY(window.neighbour_preloads->running());
        window.previous_image();
        QCOMPARE(name_of(window), QStringLiteral("1.bmp"));
        QCOMPARE(shown_colour(window), QColor(Qt::red));
        QVERIFY(!window.neighbour_preloads->holds(file("3.bmp")));
        // Now 1.bmp's neighbours are preloaded: 0.bmp behind the step first.
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 2, 20'000);
        QCOMPARE(ended.at(0), (QVariantList{file("0.bmp"), true}));
        QCOMPARE(ended.at(1), (QVariantList{file("2.bmp"), true}));
        QVERIFY(!window.neighbour_preloads->holds(file("3.bmp")));
        QCOMPARE(window.neighbour_preloads->held(), qsizetype(2));
    }

    // Unsaved edits are asked about before a step to a preloaded file too:
    // No keeps them, Yes shows the preload with a fresh history.
    void unsaved_changes_are_asked_about_before_a_preloaded_step() {
        Quorvane window;
        QSignalSpy ended(window.neighbour_preloads, &NeighbourPreloads::decode_ended);
        open_in(window, file("2.bmp"));
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 2, 20'000);
        const QDateTime modified = QFileInfo(file("3.bmp")).lastModified();
        write_flat(file("3.bmp"), Qt::yellow);
        QVERIFY(set_modified(file("3.bmp"), modified));
        window.rotate_image(90);
        QVERIFY(window.document.has_unsaved_changes);

        auto no = modal::answer_message_box(QMessageBox::No);
        window.next_image();
        QVERIFY(no->seen);
        QCOMPARE(no->title, QStringLiteral("Close Image"));
        QCOMPARE(name_of(window), QStringLiteral("2.bmp"));
        QCOMPARE(window.document.undo_stack.size(), qsizetype(1));
        QVERIFY(window.neighbour_preloads->holds(file("3.bmp")));

        auto yes = modal::answer_message_box(QMessageBox::Yes);
        window.next_image();
        QVERIFY(yes->seen);
        QCOMPARE(name_of(window), QStringLiteral("3.bmp"));
        QCOMPARE(shown_colour(window), QColor(Qt::blue));
        QVERIFY(window.document.undo_stack.isEmpty());
        QVERIFY(!window.document.has_unsaved_changes);
    }

    // Opening a file of another folder gives the preloads up.
    void opening_elsewhere_drops_the_preloads() {
        QTemporaryDir other;
        write_flat(QDir(other.path()).filePath("x.bmp"), Qt::black);
        Quorvane window;
        QSignalSpy ended(window.neighbour_preloads, &NeighbourPreloads::decode_ended);
        open_in(window, file("2.bmp"));
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 2, 20'000);
        QCOMPARE(window.neighbour_preloads->held(), qsizetype(2));
        open_in(window, QDir(other.path()).filePath("x.bmp"));
        QCOMPARE(name_of(window), QStringLiteral("x.bmp"));
        QCOMPARE(window.neighbour_preloads->held(), qsizetype(0));
    }

    // Each row: input that comes while the window waits to preload; it
    // puts the preloading off for the whole idle time again.
    void input_puts_the_preloading_off_data() {
        QTest::addColumn<QString>("input");
        QTest::newRow("key") << "key";
        QTest::newRow("mouse button") << "mouse button";
        QTest::newRow("wheel") << "wheel";
    }

    void input_puts_the_preloading_off() {
        QFETCH(QString, input);
        Quorvane window;
        open_in(window, file("2.bmp"));
        QTimer* idle = preload_timer(window);
        QVERIFY(idle);
        QVERIFY(idle->isActive());
        // No events are handled meanwhile: the timer cannot fire, it only
        // runs down.
        QThread::msleep(idle->interval() * 2 / 3);
        QVERIFY(idle->remainingTime() < idle->interval() / 2);
        QWidget* view = window.image_label;
        const QPointF at(5, 5);
        if (input == "key") {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
            QApplication::sendEvent(view, &press);
        } else if (input == "mouse button") {
            QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
            QApplication::sendEvent(view, &press);
        } else {
            QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(view, &wheel);
        }
        QVERIFY2(idle->remainingTime() > idle->interval() / 2, qPrintable(QString::number(idle->remainingTime())));
        QVERIFY(!window.neighbour_preloads->running());
    }

    // The window closes at once with a decode running.
    void closing_with_a_preload_running() {
        fixtures::write_qimage(file("3.bmp"), fixtures::pattern(3000, 2000), "bmp");
        auto window = std::make_unique<Quorvane>();
        open_in(*window, file("2.bmp"));
        const QDeadlineTimer deadline(10'000);
        while (!window->neighbour_preloads->running() && !deadline.hasExpired()) QCoreApplication::processEvents();
        QVERIFY(window->neighbour_preloads->running());
        window.reset();
        QCoreApplication::processEvents();  // the decode's end arrives at no one
    }

private:
    // The window's wait for idleness before it preloads: its one single-shot
    // timer that runs once a picture is shown.
    static QTimer* preload_timer(Quorvane& window) {
        for (QTimer* timer : window.findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
            if (timer->isSingleShot() && timer->isActive()) return timer;
        }
        return nullptr;
    }

    QString file(const char* name) const { return QDir(folder_->path()).filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir_;
    std::unique_ptr<QTemporaryDir> folder_;
};

QTEST_MAIN(PreloadingTest)
#include "test_preloading.moc"
