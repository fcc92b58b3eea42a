#pragma once

#include <QSettings>

// The program's remembered choices, in the user's usual settings file
// (~/.config/Tallowmere/Quorvane.conf on Linux). Every reader and writer goes
// through this one place so they all meet the same file. A damaged or
// unreadable file reads as no settings at all (never an error) and is
// replaced by a sound one at the next change.
QSettings program_settings();
