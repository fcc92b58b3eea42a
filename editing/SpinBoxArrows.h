#pragma once

#include <QString>

// A spin box whose style sheet sets a border loses the style's own step
// buttons: the arrows vanish and nothing shows where to click. These rules
// draw them again in the dialogs' colours, each arrow a small white triangle
// made of borders (a zero-size box whose one white border is mitred
// against two sides in the button's own colour).
inline const QString SPIN_BOX_ARROWS = QStringLiteral(
    "QSpinBox::up-button, QSpinBox::down-button { subcontrol-origin: border; width: 16px;"
    " background-color: #3c3c3c; border-left: 1px solid #555555; }"
    "QSpinBox::up-button { subcontrol-position: top right; }"
    "QSpinBox::down-button { subcontrol-position: bottom right; }"
    "QSpinBox::up-arrow { image: none; width: 0px; height: 0px; border-left: 4px solid #3c3c3c;"
    " border-right: 4px solid #3c3c3c; border-bottom: 4px solid #ffffff; }"
    "QSpinBox::down-arrow { image: none; width: 0px; height: 0px; border-left: 4px solid #3c3c3c;"
    " border-right: 4px solid #3c3c3c; border-top: 4px solid #ffffff; }");
