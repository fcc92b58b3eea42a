#include "imaging/vips/EvaluationWatch.h"

#include "imaging/WorkControl.h"

namespace {

// Called on libvips's worker threads, once per work unit.
void on_eval(VipsImage* image, VipsProgress* progress, gpointer data) {
    auto* control = static_cast<WorkControl*>(data);
    // GIF and WebP savers compress only once every pixel is in: from then
    // on the work cannot tell how far it is.
    control->report(progress->percent >= 100 ? -1.0 : progress->percent / 100.0);
    if (control->cancelled()) vips_image_set_kill(image, TRUE);
}

}  // namespace

EvaluationWatch::EvaluationWatch(const vips::VImage& image) : image_(image), control_(current_work()) {
    if (!control_) return;
    image_ = image.copy();
    vips_image_set_progress(image_.get_image(), TRUE);
    handler_ = g_signal_connect(image_.get_image(), "eval", G_CALLBACK(on_eval), control_);
}

EvaluationWatch::~EvaluationWatch() {
    if (!control_) return;
    // libvips may keep the copy in its operation cache: it must neither
    // call back into a control that is gone nor stay killed.
    g_signal_handler_disconnect(image_.get_image(), handler_);
    vips_image_set_progress(image_.get_image(), FALSE);
    vips_image_set_kill(image_.get_image(), FALSE);
}
