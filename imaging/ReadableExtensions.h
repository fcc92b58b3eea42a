#pragma once

#include <QStringList>

// The extensions (lower case, without the dot) of the files the program
// reads: the eight formats Convert Format writes, then the others the
// decoder knows. Stepping through a folder takes exactly these files, and
// the desktop entry claims exactly their types (tests/test_desktop.cpp
// holds the two together).
inline const QStringList READABLE_EXTENSIONS{
    QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("gif"),
    QStringLiteral("bmp"),  QStringLiteral("tiff"), QStringLiteral("tif"), QStringLiteral("ico"),
    QStringLiteral("icns"), QStringLiteral("webp"), QStringLiteral("jpe"), QStringLiteral("heic"),
    QStringLiteral("heif"), QStringLiteral("avif"), QStringLiteral("jp2"), QStringLiteral("j2k"),
    QStringLiteral("jxl"),  QStringLiteral("ppm"),  QStringLiteral("pgm"), QStringLiteral("pbm"),
    QStringLiteral("pnm"),  QStringLiteral("tga"),  QStringLiteral("xbm"), QStringLiteral("xpm"),
    QStringLiteral("wbmp"),
};
