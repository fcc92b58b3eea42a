#pragma once

#include <QString>

// The main window's dark style sheet; it cascades into every dialog the
// window parents, where a dialog's own sheet takes precedence. The toolbar's
// overflow button ("»", shown when the buttons do not all fit) is drawn as
// one of the toolbar's buttons; by default it is flat and dark on dark.
inline const QString MAIN_WINDOW_STYLE_SHEET = QStringLiteral(R"(
QMainWindow { background-color: #1e1e1e; }
QMenuBar { background-color: #2b2b2b; color: #ffffff; border-bottom: 1px solid #3c3c3c; }
QMenuBar::item:selected { background-color: #3c3c3c; }
QMenu { background-color: #2b2b2b; color: #ffffff; border: 1px solid #3c3c3c; }
QMenu::item:selected { background-color: #3c3c3c; }
QToolBar { background-color: #2b2b2b; border-bottom: 1px solid #3c3c3c; spacing: 5px; padding: 5px; }
QPushButton { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 5px 10px; border-radius: 3px; }
QPushButton:hover { background-color: #4c4c4c; }
QPushButton:pressed { background-color: #2c2c2c; }
QToolButton#qt_toolbar_ext_button { background-color: #3c3c3c; color: #ffffff; border: 1px solid #555555; padding: 0px; border-radius: 3px; }
QToolButton#qt_toolbar_ext_button:hover { background-color: #4c4c4c; }
QToolButton#qt_toolbar_ext_button:pressed { background-color: #2c2c2c; }
QScrollArea { background-color: #252525; border: none; }
QStatusBar { background-color: #2b2b2b; color: #ffffff; border-top: 1px solid #3c3c3c; }
)");
