#include "platform/multimedia/MultimediaPlugin.h"

#include "platform/multimedia/PluginThreadStarts.h"
#include "platform/multimedia/QtCameraCapture.h"
#include "platform/multimedia/QtMediaPlayback.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstring>
#include <mutex>

namespace {

// Qt's FFmpeg player tries every kind of video hardware each time it opens a
// file or a camera (VA-API, CUDA, VDPAU) and FFmpeg prints every failure of
// that probe on stderr: on a machine without such hardware, a dozen lines
// at every take. The probe's outcome is Qt's to act on (it decodes in
// software); its messages are dropped. Other FFmpeg errors are kept.
bool isHardwareProbe(void *object) {
    if (!object) return false;
    const AVClass *kind = *static_cast<AVClass **>(object);
    if (!kind || !kind->class_name) return false;
    return std::strcmp(kind->class_name, "AVHWDeviceContext") == 0 ||
           std::strcmp(kind->class_name, "AVHWFramesContext") == 0;
}

void logWithoutHardwareProbe(void *object, int level, const char *format, va_list arguments) {
    if (level > av_log_get_level() || isHardwareProbe(object)) return;
    av_log_default_callback(object, level, format, arguments);
}

void quietHardwareProbe() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (av_log_get_level() == AV_LOG_INFO) av_log_set_level(AV_LOG_ERROR);
        av_log_set_callback(logWithoutHardwareProbe);
    });
}

}  // namespace

MultimediaPlugin::MultimediaPlugin() {
    quietHardwareProbe();
}

void MultimediaPlugin::setThreadStarts(ThreadStarts starts) {
    PluginThreadStarts::set(std::move(starts));
}

std::unique_ptr<MediaPlayback> MultimediaPlugin::createPlayback() {
    return std::make_unique<QtMediaPlayback>();
}

std::unique_ptr<CameraCapture> MultimediaPlugin::createCamera() {
    return std::make_unique<QtCameraCapture>();
}
