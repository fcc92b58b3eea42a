#pragma once

#include <QString>

inline const QString APP_NAME = QStringLiteral("Quorvane");
inline const QString ORG_NAME = QStringLiteral("Tallowmere");
inline const QString VERSION = QStringLiteral("1.0.0");
