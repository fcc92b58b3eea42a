#pragma once

#include <QPalette>

// The theme's colours as a palette for Qt's Fusion style. Style sheets reach
// only the selectors they name; the palette is what every standard dialog
// (message boxes, the About box, file dialogs), scroll bar and menu is drawn
// with, so without it they come out light grey beside the dark window.
QPalette dark_palette();

// Gives the application the Fusion style and the dark palette. Call it
// once the QApplication exists and before any window is made, so every
// widget starts dark; windows' and dialogs' own sheets still apply on top.
void apply_dark_application_style();
