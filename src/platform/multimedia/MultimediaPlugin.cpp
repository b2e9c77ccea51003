#include "platform/multimedia/MultimediaPlugin.h"

#include "platform/multimedia/QtCameraCapture.h"
#include "platform/multimedia/QtMediaPlayback.h"

std::unique_ptr<MediaPlayback> MultimediaPlugin::createPlayback() {
    return std::make_unique<QtMediaPlayback>();
}

std::unique_ptr<CameraCapture> MultimediaPlugin::createCamera() {
    return std::make_unique<QtCameraCapture>();
}
