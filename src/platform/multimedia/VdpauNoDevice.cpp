// A VDPAU driver with no device for any display, loaded by libvdpau in place
// of the driver it would look for when the system has none (see
// VdpauDriverChoice). libvdpau prints "Failed to open VDPAU backend" on
// stderr each time it finds no driver to load; this one loads, and says
// quietly that it has no device, so FFmpeg's hardware probe moves on to
// software decoding without a word on the terminal.

#include <cstdint>

namespace {
// VdpStatus's VDP_STATUS_NO_IMPLEMENTATION.
constexpr std::uint32_t kNoImplementation = 1;
}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t vdp_imp_device_create_x11(void * /*display*/,
                                                                                          int /*screen*/,
                                                                                          std::uint32_t *device,
                                                                                          void **getProcAddress) {
    if (device) *device = 0;
    if (getProcAddress) *getProcAddress = nullptr;
    return kNoImplementation;
}
