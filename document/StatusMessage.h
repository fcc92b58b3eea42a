#pragma once

#include <QString>

// A message for the status line, shown for `timeout_ms` milliseconds.
struct StatusMessage {
    QString text;
    int timeout_ms = 0;
};
