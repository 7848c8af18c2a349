#pragma once

namespace vorlane::platform {

// Whether a graphics device renders for this program in hardware: false when the only renderer is a
// software rasterizer (llvmpipe and its kind), or when software rendering is forced.
bool hardware_rendering_available();

}  // namespace vorlane::platform
