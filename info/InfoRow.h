#pragma once

#include <QString>

// One row of the image information dialog: a key such as "Filename:" and
// its value.
struct InfoRow {
    QString key;
    QString value;
};
