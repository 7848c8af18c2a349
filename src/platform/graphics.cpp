#include "platform/graphics.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vorlane::platform {

namespace {

// Mesa's switch that makes every program render in software.
bool software_rendering_forced() {
    const char* value = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    if (value == nullptr) return false;
    const std::string_view text(value);
    return text == "1" || text == "true" || text == "yes" || text == "y";
}

bool has_extension(const char* extensions, std::string_view wanted) {
    std::istringstream words(extensions != nullptr ? extensions : "");
    for (std::string word; words >> word;) {
        if (word == wanted) return true;
    }
    return false;
}

}  // namespace

// EGL lists the devices it can render with; a software rasterizer marks itself as such. Listing them
// loads no driver, unlike opening a display.
bool hardware_rendering_available() {
    if (software_rendering_forced()) return false;
    const auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    const auto device_string =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    // Without device enumeration nothing says the renderer is a software one.
    if (query_devices == nullptr || device_string == nullptr) return true;
    EGLint count = 0;
    if (query_devices(0, nullptr, &count) != EGL_TRUE || count <= 0) return false;
    std::vector<EGLDeviceEXT> devices(static_cast<std::size_t>(count));
    if (query_devices(count, devices.data(), &count) != EGL_TRUE) return false;
    for (EGLint i = 0; i < count; ++i) {
        if (!has_extension(device_string(devices[static_cast<std::size_t>(i)], EGL_EXTENSIONS),
                           "EGL_MESA_device_software")) {
            return true;
        }
    }
    return false;
}

}  // namespace vorlane::platform
