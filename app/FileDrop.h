#pragma once

#include <QString>
#include <optional>

class QMimeData;

// The file a drop onto the window opens: the first local file among the
// dropped URLs. Text, remote URLs and folders are nothing to open.
std::optional<QString> dropped_image_path(const QMimeData& data);
