#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class Quorvane;

// The image named on the command line, from QApplication::arguments() (Qt
// has taken out the options it understands by then): the first argument
// after the program's name that is not an option, or the first after "--"
// whatever it looks like, made absolute against the working folder. The
// program has no options of its own, so other options are passed over.
std::optional<QString> command_line_image(const QStringList& arguments);

// Opens that image in `window` as File ▸ Open would, once the event loop
// runs: the window is on screen by then, and an error box stands over it.
void open_command_line_image(Quorvane& window, const QStringList& arguments);
