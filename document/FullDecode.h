#pragma once

#include "imaging/DisplayColour.h"
#include "imaging/RasterImage.h"
#include "imaging/WorkControl.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <exception>
#include <optional>

class QThread;

// The full decode of a file whose reduced picture the window shows
// meanwhile: Open's own decode, and its display bitmap made as a QImage,
// on a thread of its own that touches nothing of the window. The window
// goes on with its events; finished() comes, queued, on its thread.
class FullDecode : public QObject {
    Q_OBJECT

public:
    FullDecode(const QString& path, const DisplayColour& colour, QObject* parent = nullptr);
    // Cancels and waits for the thread: it writes into this object.
    ~FullDecode() override;

    // Stops the decode at its next check; nothing is said when it ends, and
    // the object deletes itself then.
    void abandon();

    // Read after finished(): the failure, or the picture and its bitmap.
    std::exception_ptr failure() const { return failure_; }
    std::optional<RasterImage>& image() { return image_; }
    QImage& display() { return display_; }
    // The colour target the display bitmap was made for.
    const DisplayColour& colour() const { return colour_; }

Q_SIGNALS:
    void finished();

private:
    WorkControl control_;
    DisplayColour colour_;
    std::optional<RasterImage> image_;
    QImage display_;
    std::exception_ptr failure_;
    QThread* thread_ = nullptr;
    bool abandoned_ = false;
};
