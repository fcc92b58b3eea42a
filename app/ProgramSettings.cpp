#include "app/ProgramSettings.h"

#include "app/AppInfo.h"

QSettings program_settings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, ORG_NAME, APP_NAME); }
