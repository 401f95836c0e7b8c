#pragma once
// The compiled-in images (":/icons/ikony/...", ":/logo/logo/...", ":/editor/editor/...").

namespace orv::resources {

// Registers the images with Qt's resource system; call once before the first use.
void init();

} // namespace orv::resources
