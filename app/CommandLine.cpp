/*
 * Finds the image named among the program's arguments and opens it in the window through a queued
 * call, so the open runs from the event loop after start-up rather than inside the caller.
 */
#include "app/CommandLine.h"

#include "app/Quorvane.h"

#include <QFileInfo>
#include <QMetaObject>

std::optional<QString> command_line_image(const QStringList& arguments) {
    bool options_ended = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument.isEmpty()) continue;
        if (!options_ended && argument == QLatin1String("--")) {
            options_ended = true;
            continue;
        }
        // Before "--" an argument such as "-x" is skipped; after it, "-x" is taken as the file
        // name.
        if (!options_ended && argument.startsWith(QLatin1Char('-'))) continue;
        return QFileInfo(argument).absoluteFilePath();
    }
    return std::nullopt;
}

void open_command_line_image(Quorvane& window, const QStringList& arguments) {
    const std::optional<QString> path = command_line_image(arguments);
    if (!path) return;
    QMetaObject::invokeMethod(
        &window, [&window, file = *path] { window.open_image_file(file); }, Qt::QueuedConnection);
}
