#pragma once

#include "imaging/DisplayColour.h"
#include "imaging/RasterImage.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A neighbouring file decoded ahead of the step to it, with its display
// bitmap made, and what the file was when it was read.
struct Preload {
    QString path;
    std::int64_t file_size = 0;
    QDateTime modified;
    RasterImage image;
    // For the colour target current when the decode started; null for an
    // icon file, whose open picks the size to show.
    QImage display;
};

// Decodes the files beside the shown one on threads of their own while the
// window is idle, so that stepping to one shows it at once. The decode is
// Open's own (decode_image), the display bitmap a QImage (the QPixmap is
// made on the window's thread when the preload is used). A preload that
// fails is forgotten without a word; a result that arrives after its
// request was abandoned is dropped.
class NeighbourPreloads : public QObject {
    Q_OBJECT

public:
    explicit NeighbourPreloads(QObject* parent = nullptr);
    // Cancels what runs and waits for it: the decodes stop at their next check.
    ~NeighbourPreloads() override;

    // Decodes `paths` (at most the first two) one after the other, in their
    // order, skipping those held already; drops every held preload not among
    // them. A decode starts, and its result is kept, only while the memory
    // available leaves `keep_free` bytes beside it.
    void preload(const QStringList& paths, const DisplayColour& colour, std::int64_t keep_free);
    // The preload of `path` when the file is still as it was read (same size
    // and modification time); it is given up either way.
    std::optional<Preload> take(const QString& path);
    // Stops the running decode and forgets what was still to be decoded;
    // the preloads held stay.
    void abandon_running();
    // abandon_running(), and every preload held is given up.
    void drop_all();

    bool running() const { return current_ != nullptr; }
    qsizetype held() const { return qsizetype(held_.size()); }
    bool holds(const QString& path) const;

Q_SIGNALS:
    // A decode ended, kept or not.
    void decode_ended(const QString& path, bool kept);

private:
    struct Job;
    void start_next();
    void job_finished(const std::shared_ptr<Job>& job);

    std::vector<Preload> held_;
    QStringList waiting_;
    DisplayColour colour_;
    std::int64_t keep_free_ = 0;
    std::shared_ptr<Job> current_;
    // Every job whose thread has not ended, the abandoned ones too.
    QList<std::shared_ptr<Job>> jobs_;
};
