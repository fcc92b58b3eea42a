// View ▸ Color Management and View ▸ Display Profile…: how the screen's
// colours are meant. A way of looking, like the zoom: the image, its file
// and the history never change; the choices are remembered between runs.

#include "app/ProgramSettings.h"
#include "app/Quorvane.h"
#include "document/NeighbourPreloads.h"
#include "document/PlainMessageBox.h"
#include "imaging/DisplayColour.h"
#include "view/MonitorProfile.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>

namespace {

const QString MANAGEMENT_KEY = QStringLiteral("color/management");
const QString PROFILE_KEY = QStringLiteral("color/display_profile");

QByteArray file_bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

void Quorvane::_create_colour_menu(QMenu* view) {
    view->addSeparator();
    _colour_management_action = new QAction(QStringLiteral("&Color Management"), this);
    _colour_management_action->setCheckable(true);
    _colour_management_action->setChecked(program_settings().value(MANAGEMENT_KEY, true).toBool());
    connect(_colour_management_action, &QAction::toggled, this, [this](bool on) { set_colour_management(on); });
    view->addAction(_colour_management_action);
    auto* profile_action = new QAction(QStringLiteral("&Display Profile…"), this);
    connect(profile_action, &QAction::triggered, this, [this] { choose_display_profile(); });
    view->addAction(profile_action);

    _monitor_profile = new MonitorProfile(this);
    connect(_monitor_profile, &MonitorProfile::changed, this, [this] { _update_display_colour(); });
    _update_display_colour();
}

void Quorvane::set_colour_management(bool on) {
    program_settings().setValue(MANAGEMENT_KEY, on);
    if (_colour_management_action && _colour_management_action->isChecked() != on) {
        _colour_management_action->setChecked(on);  // comes back here, and finds nothing to do
    }
    _update_display_colour();
}

void Quorvane::choose_display_profile() {
    // Only looks: the choice it ends with passes the gate as a colour change.
    const QString remembered = program_settings().value(PROFILE_KEY).toString();
    QFileDialog dialog(this, QStringLiteral("Display Profile"),
                       remembered.isEmpty() ? QStringLiteral("/usr/share/color/icc") : QFileInfo(remembered).path(),
                       QStringLiteral("ICC Profiles (*.icc *.icm);;All Files (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // "Automatic" gives detection back: the monitor's profile, else sRGB.
    bool automatic = false;
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* button = buttons->addButton(QStringLiteral("Automatic"), QDialogButtonBox::ResetRole);
        connect(button, &QPushButton::clicked, &dialog, [&] {
            automatic = true;
            dialog.reject();
        });
    }
    const QString path = _ask_for_file(dialog);
    if (automatic) set_display_profile_file(QString());
    else if (!path.isEmpty()) set_display_profile_file(path);
}

void Quorvane::set_display_profile_file(const QString& path) {
    if (!path.isEmpty() && !usable_display_profile(file_bytes(path))) {
        plain_warning(this, QStringLiteral("Warning"),
                      QStringLiteral("%1: not a usable display profile").arg(QFileInfo(path).fileName()));
        return;
    }
    program_settings().setValue(PROFILE_KEY, path);
    _update_display_colour();
}

void Quorvane::_update_display_colour() {
    // A colour change is applied between commands, never under one.
    const auto passage = _pass(CommandGate::Kind::tick, [this] { _update_display_colour(); });
    if (!passage) return;
    DisplayColour colour;
    colour.managed = program_settings().value(MANAGEMENT_KEY, true).toBool();
    const QString chosen = program_settings().value(PROFILE_KEY).toString();
    const QByteArray chosen_bytes = chosen.isEmpty() ? QByteArray() : file_bytes(chosen);
    const QByteArray monitor = _monitor_profile ? _monitor_profile->profile() : QByteArray();
    if (usable_display_profile(chosen_bytes)) colour.display_profile = chosen_bytes;
    else if (usable_display_profile(monitor)) colour.display_profile = monitor;

    if (display_colour() == colour) return;
    // Preloaded bitmaps were made for the colour target in use when they were.
    neighbour_preloads->drop_all();
    set_display_colour(colour);
    if (document.current_image) update_display_from_current_image();
}
