#pragma once

#include <QString>

// Text a file records (a camera's name, a profile's description) made fit to
// show on one line: tabs and line breaks become spaces, other control
// characters go, the ends are trimmed, and at most PLAIN_TEXT_LIMIT
// characters are kept, never splitting a character made of two UTF-16 units.
inline constexpr int PLAIN_TEXT_LIMIT = 200;
QString plain_text(const QString& text);
