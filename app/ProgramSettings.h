#pragma once

#include <QSettings>

// The program's remembered choices, in the user's usual settings file
// (~/.config/Tallowmere/Quorvane.conf on Linux). Every reader and writer goes
// through this one place so they all meet the same file. A damaged or
// unreadable file reads as no settings at all (never an error) and is left
// on disk as it is: while it stays so, changes are not kept.
QSettings program_settings();
