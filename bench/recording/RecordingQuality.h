#pragma once

#include "MovingScene.h"

#include <QSize>
#include <QString>

// How faithfully a recording of the moving scene (MovingScene, recorded
// from the screen's top left) shows it: frames spread over the file are
// decoded, each matched by its tick strip to the scene's state it shows,
// and compared with that state redrawn, by ffmpeg's ssim and psnr filters.
namespace RecordingQuality {

struct Score {
    bool ok = false;
    double ssim = -1;    // mean over the frames compared, 1 = identical
    double psnr = -1;    // dB, mean over the frames compared
    int frames = 0;      // frames compared
    int unreadable = 0;  // frames sampled whose strip could not be read
};

// Scores `file`, `area` pixels of a `sceneSize` scene of `content`, on about
// `samples` frames; `workDir` holds the pictures meanwhile.
Score score(const QString &file, const QSize &area, const QSize &sceneSize, int samples, const QString &workDir,
            MovingScene::Content content = MovingScene::Content::cells);

}  // namespace RecordingQuality
