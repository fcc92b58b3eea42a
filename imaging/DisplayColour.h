#pragma once

#include <QByteArray>
#include <QString>

// What the screen's colours mean, for every display bitmap made from here
// on: whether pictures are shown through their colour profiles at all, and
// the ICC profile of the monitor they are shown on (empty: sRGB). A choice
// of the screen only; images, their files and the history never change.
struct DisplayColour {
    bool managed = true;
    QByteArray display_profile;

    bool operator==(const DisplayColour& other) const {
        return managed == other.managed && display_profile == other.display_profile;
    }
    bool operator!=(const DisplayColour& other) const { return !(*this == other); }
};

// The choice every display conversion uses unless it is handed one.
// Safe to read from any thread.
DisplayColour display_colour();
void set_display_colour(const DisplayColour& colour);

// For a picture that leaves the screen (the printer, the clipboard): sRGB,
// what other programs and printer drivers assume of an untagged bitmap,
// through the profile as the screen is, or the file's numbers when colour
// management is off.
DisplayColour standard_output_colour();

// The description the display profile gives itself ("sRGB IEC61966-2.1"
// for the built-in sRGB one, and when `profile` is empty or unreadable).
QString display_profile_description(const QByteArray& profile);

// Whether `profile` can describe a monitor: an RGB profile lcms2 reads
// and can build a transform to.
bool usable_display_profile(const QByteArray& profile);
