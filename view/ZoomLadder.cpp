#include "view/ZoomLadder.h"

#include <cmath>
#include <iterator>

namespace {

constexpr double ZOOM_LADDER[] = {0.01, 0.02, 0.03, 0.05, 0.08, 0.12, 0.17, 0.25, 0.33, 0.5, 0.67,
                                  1.0,  1.5,  2.0,  3.0,  4.0,  6.0,  8.0,  12.0, 16.0, 24.0, 32.0};

// A fitted factor is a quotient of sizes; one that lands a hair off a step
// is on that step.
constexpr double SAME_STEP = 1e-6;

double one_step(double factor, bool up) {
    if (up) {
        for (double step : ZOOM_LADDER) {
            if (step > factor * (1 + SAME_STEP)) return step;
        }
        return ZOOM_LADDER[std::size(ZOOM_LADDER) - 1];
    }
    for (auto step = std::rbegin(ZOOM_LADDER); step != std::rend(ZOOM_LADDER); ++step) {
        if (*step < factor * (1 - SAME_STEP)) return *step;
    }
    return ZOOM_LADDER[0];
}

}  // namespace

double zoom_step(double factor, int steps) {
    for (; steps > 0; --steps) factor = one_step(factor, true);
    for (; steps < 0; ++steps) factor = one_step(factor, false);
    return factor;
}

QString zoom_text(double factor, bool fitted) {
    const double percent = factor * 100;
    // A fitted panorama can be shown at well under 1 %; "0%" would say
    // nothing is shown.
    const QString number = std::lround(percent) < 1 ? QString::number(percent, 'f', 1) : QString::number(std::lround(percent));
    const QString text = number + QLatin1Char('%');
    return fitted ? QStringLiteral("Fit (%1)").arg(text) : text;
}
