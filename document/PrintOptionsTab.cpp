/*
 * Builds the print dialog's "Image" tab. Three radio buttons in one group choose the scaling, and
 * a spin box gives the percent, which only "Scale to" uses. A label under them warns when the
 * chosen size overflows the page. Every toggle or change of percent reruns _update_note, which
 * reads the controls through get_placement and asks place_on_page whether the result is clipped.
 * The caller reads the same get_placement once the dialog is accepted. The note always measures
 * against the printable area given at construction.
 */
#include "document/PrintOptionsTab.h"

#include <QButtonGroup>
#include <algorithm>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int MIN_PERCENT = 1;
constexpr int MAX_PERCENT = 1000;

}  // namespace

PrintOptionsTab::PrintOptionsTab(QSize pixels, Resolution dpi, QSizeF printable_inches, PrintPlacement initial,
                                 QWidget* parent)
    : QWidget(parent), _pixels(pixels), _dpi(dpi), _printable(printable_inches) {
    // The print dialog names each extra tab by its widget's title.
    setWindowTitle(QStringLiteral("Image"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    _fit = new QRadioButton(QStringLiteral("Fit to page"), this);
    _actual = new QRadioButton(QStringLiteral("Actual size"), this);
    _scale = new QRadioButton(QStringLiteral("Scale to"), this);
    _percent = new QSpinBox(this);
    _percent->setRange(MIN_PERCENT, MAX_PERCENT);
    _percent->setSuffix(QStringLiteral(" %"));
    // A remembered percent outside the box's range is brought into it: a stored 0 shows as 1 %,
    // and get_placement then returns 1.
    _percent->setValue(std::clamp(initial.percent, MIN_PERCENT, MAX_PERCENT));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* button : {_fit, _actual, _scale}) group->addButton(button);
    grid->addWidget(_fit, 0, 0, 1, 2);
    grid->addWidget(_actual, 1, 0, 1, 2);
    grid->addWidget(_scale, 2, 0);
    grid->addWidget(_percent, 2, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    _note = new QLabel(this);
    _note->setWordWrap(true);
    layout->addWidget(_note);
    layout->addStretch();

    switch (initial.scaling) {
    case PrintScaling::FitToPage: _fit->setChecked(true); break;
    case PrintScaling::ActualSize: _actual->setChecked(true); break;
    case PrintScaling::ScaleTo: _scale->setChecked(true); break;
    }
    // The initial check came before the connection below, so the spin box's state and the note are
    // set here by hand; afterwards the group's signal keeps them in step.
    _percent->setEnabled(_scale->isChecked());
    connect(group, &QButtonGroup::buttonToggled, this, [this] {
        _percent->setEnabled(_scale->isChecked());
        _update_note();
    });
    connect(_percent, &QSpinBox::valueChanged, this, [this] { _update_note(); });
    _update_note();
}

PrintPlacement PrintOptionsTab::get_placement() const {
    PrintPlacement placement;
    placement.scaling = _fit->isChecked()      ? PrintScaling::FitToPage
                        : _actual->isChecked() ? PrintScaling::ActualSize
                                               : PrintScaling::ScaleTo;
    placement.percent = _percent->value();
    return placement;
}

void PrintOptionsTab::_update_note() {
    const bool clipped = place_on_page(_pixels, _dpi, _printable, get_placement()).clipped;
    _note->setText(clipped ? QStringLiteral("The picture is larger than the page: it is centred and its edges are cut off.")
                           : QString());
}
