/*
 * Builds a dark palette from a few fixed greys, a blue highlight and a light link colour, and
 * installs it with the Fusion style for the whole application. dark_palette() only builds the
 * value; apply_dark_application_style() sets the style first and the palette over it.
 */
#include "app/DarkPalette.h"

#include <QApplication>
#include <QColor>
#include <QStyleFactory>

namespace {

const QColor WINDOW(0x2b, 0x2b, 0x2b);
const QColor BASE(0x25, 0x25, 0x25);
const QColor BUTTON(0x3c, 0x3c, 0x3c);
const QColor TEXT(0xff, 0xff, 0xff);
const QColor DISABLED_TEXT(0x88, 0x88, 0x88);
const QColor BORDER(0x55, 0x55, 0x55);
const QColor DARKEST(0x1e, 0x1e, 0x1e);
// The theme's grey selection would vanish on the dark list backgrounds of a
// file dialog; white text on this blue reads clearly.
const QColor HIGHLIGHT(0x1f, 0x6f, 0xc5);
const QColor LINK(0x8a, 0xb4, 0xf8);

}  // namespace

QPalette dark_palette() {
    QPalette palette;
    palette.setColor(QPalette::Window, WINDOW);
    palette.setColor(QPalette::WindowText, TEXT);
    palette.setColor(QPalette::Base, BASE);
    palette.setColor(QPalette::AlternateBase, WINDOW);
    palette.setColor(QPalette::Text, TEXT);
    palette.setColor(QPalette::PlaceholderText, DISABLED_TEXT);
    palette.setColor(QPalette::Button, BUTTON);
    palette.setColor(QPalette::ButtonText, TEXT);
    palette.setColor(QPalette::BrightText, TEXT);
    palette.setColor(QPalette::ToolTipBase, BUTTON);
    palette.setColor(QPalette::ToolTipText, TEXT);
    palette.setColor(QPalette::Highlight, HIGHLIGHT);
    palette.setColor(QPalette::HighlightedText, TEXT);
    palette.setColor(QPalette::Link, LINK);
    palette.setColor(QPalette::LinkVisited, LINK);
    // Fusion draws bevels and frames from these.
    palette.setColor(QPalette::Light, BORDER);
    palette.setColor(QPalette::Midlight, BUTTON);
    palette.setColor(QPalette::Mid, BORDER);
    palette.setColor(QPalette::Dark, DARKEST);
    palette.setColor(QPalette::Shadow, Qt::black);
    // setColor without a group sets every group, so disabled widgets inherit the active colours
    // above; only the three text roles and the selection are overridden here, to grey greyed-out
    // entries.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, DISABLED_TEXT);
    }
    palette.setColor(QPalette::Disabled, QPalette::Highlight, BUTTON);
    palette.setColor(QPalette::Disabled, QPalette::HighlightedText, DISABLED_TEXT);
    return palette;
}

void apply_dark_application_style() {
    // Style before palette: switching styles sets the palette back to its defaults, so the dark
    // one goes on last.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(dark_palette());
}
