#pragma once

#include "imaging/RasterImage.h"

// One step of the undo/redo history: everything Undo or Redo puts back as
// the document's current state. A RasterImage copy shares its immutable
// pixels, so a snapshot costs its metadata, not a pixel copy. Whatever
// else the document must restore along with the picture belongs here too.
struct Snapshot {
    RasterImage image;
};
