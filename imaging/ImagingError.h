#pragma once

#include <QString>
#include <stdexcept>

// The one failure type of the imaging layer. Its message is meant for the
// user: commands put it straight into their error boxes.
class ImagingError : public std::runtime_error {
public:
    explicit ImagingError(const QString& message)
        : std::runtime_error(message.toStdString()) {}

    QString message() const { return QString::fromStdString(what()); }
};
