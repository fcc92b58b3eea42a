#pragma once

#include <QString>

inline const QString APP_NAME = QStringLiteral("Quorvane");
inline const QString ORG_NAME = QStringLiteral("Tallowmere");
inline const QString VERSION = QStringLiteral("1.0.0");

// The reverse-DNS name the desktop knows the program by: its desktop entry,
// metainfo and icon are installed under it.
inline const QString APP_ID = QStringLiteral("com.tallowmere.Quorvane");
