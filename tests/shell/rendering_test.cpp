#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/graphics.hpp"

namespace vorlane {
namespace {

// The web view is composited only where this says true: a wrong answer costs a software compositor's
// memory and processor time on every machine without a graphics device.
class HardwareRendering : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("LIBGL_ALWAYS_SOFTWARE"); }
};

TEST_F(HardwareRendering, IsUnavailableWhenSoftwareRenderingIsForced) {
    for (const char* value : {"1", "true", "yes"}) {
        setenv("LIBGL_ALWAYS_SOFTWARE", value, 1);
        EXPECT_FALSE(platform::hardware_rendering_available()) << value;
    }
}

TEST_F(HardwareRendering, IsUnavailableOnAMachineWithoutGraphicsDevice) {
    if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "this machine has a graphics device";
    EXPECT_FALSE(platform::hardware_rendering_available());
    setenv("LIBGL_ALWAYS_SOFTWARE", "0", 1);
    EXPECT_FALSE(platform::hardware_rendering_available());
}

}  // namespace
}  // namespace vorlane
