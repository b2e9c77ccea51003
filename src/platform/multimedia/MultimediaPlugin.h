#pragma once

#include "platform/MultimediaModule.h"

#include <QObject>

// The multimedia plugin: makes video players and camera captures over Qt
// Multimedia.
class MultimediaPlugin : public QObject, public MultimediaFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QuibraMultimediaFactory_iid)
    Q_INTERFACES(MultimediaFactory)
public:
    MultimediaPlugin();
    void setThreadStarts(ThreadStarts starts) override;
    std::unique_ptr<MediaPlayback> createPlayback() override;
    std::unique_ptr<CameraCapture> createCamera() override;
};
