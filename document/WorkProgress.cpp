/*
 * A status-line widget that pairs a progress bar with a Cancel button. restart enables Cancel and
 * shows a busy bar, show_progress sets how full the bar is, and show_cancelling disables the
 * button. A click on the button is passed on as cancel_requested.
 */
#include "document/WorkProgress.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {

constexpr int BAR_WIDTH = 160;
constexpr int STEPS = 1000;

}  // namespace

WorkProgress::WorkProgress(QWidget* parent) : QWidget(parent), bar_(new QProgressBar(this)), cancel_(new QPushButton(QStringLiteral("Cancel"), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bar_->setFixedWidth(BAR_WIDTH);
    bar_->setTextVisible(true);
    bar_->setFormat(QStringLiteral("%p%"));
    // The button must not take the keys from the view: Escape and the
    // view's arrows keep working while it shows.
    cancel_->setFocusPolicy(Qt::NoFocus);
    cancel_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(bar_);
    layout->addWidget(cancel_);
    connect(cancel_, &QPushButton::clicked, this, &WorkProgress::cancel_requested);
    restart();
}

void WorkProgress::restart() {
    cancel_->setEnabled(true);
    show_progress(-1);
}

void WorkProgress::show_progress(double fraction) {
    if (fraction < 0) {
        // A range of 0 to 0 makes QProgressBar show its busy animation, which tells nothing of how
        // far the work has come.
        bar_->setRange(0, 0);
        return;
    }
    // Thousandths rather than hundredths: 0.4567 becomes 457 of 1000, and fractions outside 0 to 1
    // are clamped first.
    bar_->setRange(0, STEPS);
    bar_->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * STEPS)));
}

void WorkProgress::show_cancelling() { cancel_->setEnabled(false); }
