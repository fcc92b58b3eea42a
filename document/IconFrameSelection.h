#pragma once

#include "document/StatusMessage.h"
#include "imaging/RasterImage.h"

#include <QList>
#include <QSize>
#include <QString>
#include <optional>
#include <ostream>

// Icon files hold several pictures; these choose the one to edit.

// The library that reads ICNS files here (Qt's image plugins), named in the
// messages about them.
inline const QString ICNS_LIBRARY = QStringLiteral("Qt Image Formats");

// One frame as found while walking a file: its number and size.
struct FrameInfo {
    int number = 0;
    QSize size;
};

// What a selection gives Open: the image to adopt and the status message to
// show after the summary, if any.
struct IconFrameChoice {
    RasterImage image;
    std::optional<StatusMessage> message;
};

// Ranking, pure: the index into `frames` of the frame to use, or -1 for an
// empty list. Frames that rank equal go to the lower frame number, then to
// the earlier entry.
//  ICO: most pixels, then widest, then tallest.
//  ICNS: highest preference score: 512 scores 1000, 256 900, 128 800, 1024
//  only 1, any other square its width, a non-square frame 0.
int pick_ico_frame(const QList<FrameInfo>& frames);
int pick_icns_frame(const QList<FrameInfo>& frames);

// Walk the file at `path` again, frame by frame, and choose. `decoded` is the
// first decode of the file and the fallback for every failure; the trace
// lines go to `trace`. Never throws. Only the best frame so far is held; a
// frame whose own header says it cannot beat it is not decoded, nor is the
// frame whose pixels `decoded` holds (an icon file's first frame, which the
// open decoded already), and a walk
// that would decode more than one and a half times the largest image the
// program opens stops there, says so in the trace and chooses among the
// frames found before.
IconFrameChoice choose_ico_frame(const QString& path, const RasterImage& decoded, std::ostream& trace);
IconFrameChoice choose_icns_frame(const QString& path, const RasterImage& decoded, std::ostream& trace);
