#pragma once

#include <filesystem>

namespace qv::framework {

// Whether the machine has a graphics device the web views could paint with: a DRM node
// under "<devices>/dri" (a render node or a card) or the proprietary NVIDIA device.
// Without one, OpenGL can only be a software rasteriser (Mesa's llvmpipe), and the web
// view's accelerated compositing then costs more memory and time than painting on the
// processor, so the windows ask for no hardware acceleration at all.
bool has_graphics_device(const std::filesystem::path& devices = "/dev");

}  // namespace qv::framework
