#pragma once

#include <QRect>
#include <QSize>

// One of the eight ways a picture can lie on its grid: the quarter turns,
// the mirrors, and their combinations. Composing any sequence of turns and
// mirrors gives one of these again, so a document can keep "how the pixels
// now lie relative to the file" as a single value.
//
// Held as the 2 × 2 matrix that maps a point, measured from the picture's
// centre, to where it lands (x right, y down).
class Orientation {
public:
    Orientation() = default;

    static Orientation quarter_turn(int degrees);  // 90 clockwise, -90, 180
    static Orientation mirror(bool horizontal);    // left-right, else top-bottom
    // What a viewer does to the stored pixels for EXIF orientation `tag`;
    // values outside 1 to 8 count as upright.
    static Orientation from_exif(int tag);

    // This orientation followed by `then`.
    Orientation then(const Orientation& then) const;

    bool is_identity() const { return a_ == 1 && b_ == 0 && c_ == 0 && d_ == 1; }
    // Width and height trade places.
    bool swaps_axes() const { return a_ == 0; }

    QSize applied_to(const QSize& size) const { return swaps_axes() ? size.transposed() : size; }
    // Where `rect`, inside a picture of `size`, lies once the picture is
    // turned this way.
    QRect map_rect(const QRect& rect, const QSize& size) const;

    bool operator==(const Orientation& other) const {
        return a_ == other.a_ && b_ == other.b_ && c_ == other.c_ && d_ == other.d_;
    }
    bool operator!=(const Orientation& other) const { return !(*this == other); }

private:
    Orientation(int a, int b, int c, int d) : a_(a), b_(b), c_(c), d_(d) {}
    int a_ = 1, b_ = 0, c_ = 0, d_ = 1;
};
