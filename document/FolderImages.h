#pragma once

#include <QString>
#include <QStringList>

// The images of `folder`, read afresh: its files (no folders, no hidden
// files) whose extension, lower-cased, is one the program reads, as full
// paths in the order a file manager shows them (natural, case-insensitive:
// "c9.webp" before "c10.png", "a.png" before "B.jpg").
QStringList folder_images(const QString& folder);

// The images of `images` (in that order) after `path`, nearest first, or
// with `forward` false those before it, nearest first. `path` need not be
// among them (deleted or renamed): they are counted from where it would be.
QStringList images_beyond(const QStringList& images, const QString& path, bool forward);
