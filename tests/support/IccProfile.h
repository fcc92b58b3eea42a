#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <utility>

// Small RGB display ICC profiles written byte by byte from the format's
// definition: a header, the description tag a reader of the description
// needs, and a private tag of filler bytes.
namespace icc {

// Version 2, the description as a "desc" (textDescriptionType) tag.
QByteArray version2_profile(const QByteArray& ascii_description);

// Version 4, the description as an "mluc" (multiLocalizedUnicodeType) tag
// with one record per language/country code pair given ("enUS", "deDE").
QByteArray version4_profile(const QList<std::pair<QByteArray, QString>>& descriptions);

}  // namespace icc
