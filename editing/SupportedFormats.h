#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A format Convert Format can write, with its file extensions; the first is
// the one a new file gets.
struct SupportedFormat {
    QString name;
    QStringList extensions;
};

// In the order the conversion dialog offers them.
inline const QList<SupportedFormat> SUPPORTED_FORMATS{
    {QStringLiteral("JPEG"), {QStringLiteral(".jpg"), QStringLiteral(".jpeg")}},
    {QStringLiteral("PNG"), {QStringLiteral(".png")}},
    {QStringLiteral("GIF"), {QStringLiteral(".gif")}},
    {QStringLiteral("BMP"), {QStringLiteral(".bmp")}},
    {QStringLiteral("TIFF"), {QStringLiteral(".tiff"), QStringLiteral(".tif")}},
    {QStringLiteral("ICO"), {QStringLiteral(".ico")}},
    {QStringLiteral("ICNS"), {QStringLiteral(".icns")}},
    {QStringLiteral("WEBP"), {QStringLiteral(".webp")}},
};

// The extensions of `format` (exact name), or just ".png" for a name not
// in the table.
QStringList format_extensions(const QString& format);

// The entry the dialog starts on for an image decoded from
// `current_format`: that format when its name in capitals is in the table,
// otherwise the first entry.
QString preselected_format(const QString& current_format);
