#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The description an ICC profile gives itself ("sRGB IEC61966-2.1",
// "Display P3"), in English where it offers a choice, made plain (see
// PlainText.h). None for an empty description or bytes that are no profile.
std::optional<QString> icc_description(const QByteArray& profile);
