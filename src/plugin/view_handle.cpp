/*
 * Guards a plug-in's access to a window's view: sw_update() goes through view(), which throws
 * SignalError once alive() is false.
 */
#include "plugin/view_handle.h"

#include "base/errors.h"

namespace orv::plugin {

ViewHandle::ViewHandle(view::SigView* view, WindowHooks hooks)
    : view_(view)
    , hooks_(std::move(hooks)) {}

bool ViewHandle::alive() const {
    // Without an alive hook, the QPointer alone decides.
    return !view_.isNull() && (!hooks_.alive || hooks_.alive());
}

view::SigView& ViewHandle::view() const {
    if (!alive()) {
        throw SignalError("the window of this view has been closed");
    }
    return *view_;
}

void ViewHandle::sw_update(const QString& text) const {
    (void)view();
    if (hooks_.sw_update) {
        hooks_.sw_update(text);
    }
}

} // namespace orv::plugin
