#pragma once

#include "MovingScene.h"

#include <QByteArray>
#include <QSize>

// Helper modes of the recording benchmark, each run in a child process so
// its CPU time is nobody's: they end on SIGTERM.
namespace BenchScenes {

// A full-screen window of `content` on `display`, 30 ticks a second:
// coloured cells, a tenth of them changing colour each tick (content that
// keeps an encoder busy), or a page of text scrolling (MovingScene, whose
// tick strip lets a recorded frame be matched to the state it shows). The
// text page needs a QGuiApplication for its fonts.
int runMovingScene(const QByteArray &display, const QSize &size,
                   MovingScene::Content content = MovingScene::Content::cells);

// A 1 kHz tone into the default output that is on for `period` seconds and
// off for as long, and a window at the top left of `display` that is white
// while the tone is heard and black otherwise. The flips follow the sound
// server's playback position, not the time the sound was written.
int runSyncPlayer(const QByteArray &display, const QSize &window, double period);

}  // namespace BenchScenes
