// View ▸ Transparency: white, a checkerboard or dark under transparent
// pixels. A way of looking, like the zoom: the image, its file and the
// history never change, and the choice is remembered between runs.

#include "app/ProgramSettings.h"
#include "app/Quorvane.h"
#include "view/ImageView.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

// Settings key under which set_transparency_background saves the chosen background's name and
// _restore_transparency_background reads it back.
const QString TRANSPARENCY_KEY = QStringLiteral("view/transparency");

}  // namespace

// Adds one checkable action per background to an exclusive group, and records each pairing in
// _transparency_actions so that _show_transparency_background can tick the right one later.
void Quorvane::_create_transparency_menu(QMenu* view) {
    QMenu* menu = view->addMenu(QStringLiteral("&Transparency"));
    auto* group = new QActionGroup(this);
    group->setExclusive(true);
    const std::pair<TransparencyBackground, const char*> choices[] = {
        {TransparencyBackground::white, "&White"},
        {TransparencyBackground::checkerboard, "&Checkerboard"},
        {TransparencyBackground::dark, "&Dark"},
    };
    for (const auto& [background, text] : choices) {
        auto* action = new QAction(QString::fromUtf8(text), group);
        action->setCheckable(true);
        // White starts ticked until a restore shows the remembered choice.
        action->setChecked(background == TransparencyBackground::white);
        // The init-capture copies the background, since a structured binding cannot be captured
        // directly before C++20.
        connect(action, &QAction::triggered, this, [this, background = background] { set_transparency_background(background); });
        menu->addAction(action);
        _transparency_actions.append({background, action});
    }
}

void Quorvane::set_transparency_background(TransparencyBackground background) {
    _show_transparency_background(background);
    // Saved after showing, so the next run restores this choice.
    program_settings().setValue(TRANSPARENCY_KEY, transparency_background_name(background));
}

void Quorvane::_restore_transparency_background() {
    const auto remembered = transparency_background_named(program_settings().value(TRANSPARENCY_KEY).toString());
    // When the stored name yields no background, white is shown; restoring does not write the
    // setting back.
    _show_transparency_background(remembered.value_or(TransparencyBackground::white));
}

void Quorvane::_show_transparency_background(TransparencyBackground background) {
    image_label->set_transparency_background(background);
    // Ticking here keeps the menu in step with changes that do not come from a click, such as a
    // restore.
    for (const auto& [choice, action] : _transparency_actions) action->setChecked(choice == background);
}
