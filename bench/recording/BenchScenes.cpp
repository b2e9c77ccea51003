/*
 * Puts an X11 window on a display and keeps it changing until SIGTERM sets the shared stop flag,
 * which both loops look at once per round. runMovingScene() advances a MovingScene at a fixed pace
 * and draws each tick's changes together with the strip that encodes the tick number.
 * runSyncPlayer() writes a tone that switches on and off, and recolours its window from the
 * position the sound server reports as played. Both return 1 when they cannot set up and 0 once
 * their loop has ended.
 */
#include "BenchScenes.h"
#include "MovingScene.h"
#include "testing/TonePlayback.h"

#include <pulse/error.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace BenchScenes {

namespace {

std::atomic<bool> g_stop{false};

// Setting the flag, rather than exiting here, lets the loop finish its round, so the window and
// the player are released in the normal way.
void onTerm(int) {
    g_stop = true;
}

struct Window {
    xcb_connection_t *c = nullptr;
    xcb_window_t window = 0;
    xcb_screen_t *screen = nullptr;

    bool open(const QByteArray &display, int width, int height, quint32 background) {
        signal(SIGTERM, onTerm);
        c = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(c)) return false;
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        // xcb reads the values in ascending order of their mask bits, so the background pixel
        // comes before override-redirect, which keeps a window manager from placing or framing the
        // window.
        const quint32 values[] = {background, 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, quint16(width), quint16(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, window);
        xcb_flush(c);
        return true;
    }
    void fill(quint32 rgb) {
        xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXEL, &rgb);
        // A new background pixel shows only once the area is cleared; a width and height of 0
        // reach to the window's edges.
        xcb_clear_area(c, 0, window, 0, 0, 0, 0);
        xcb_flush(c);
    }
    ~Window() {
        if (c) xcb_disconnect(c);
    }
};

}  // namespace

int runMovingScene(const QByteArray &display, const QSize &size, MovingScene::Content content) {
    Window scene;
    if (!scene.open(display, size.width(), size.height(), MovingScene::kBackground)) return 1;
    std::vector<xcb_gcontext_t> pens;
    for (int i = 0; i < MovingScene::kColours + 2; ++i) {
        // The scene's colours, then black and white for the tick strip.
        const quint32 colour = i < MovingScene::kColours    ? MovingScene::colour(i)
                               : i == MovingScene::kColours ? 0x000000u
                                                            : 0xffffffu;
        const xcb_gcontext_t gc = xcb_generate_id(scene.c);
        xcb_create_gc(scene.c, gc, scene.window, XCB_GC_FOREGROUND, &colour);
        pens.push_back(gc);
    }
    const auto fill = [&](xcb_gcontext_t pen, const std::vector<xcb_rectangle_t> &rects) {
        if (!rects.empty()) xcb_poly_fill_rectangle(scene.c, scene.window, pen, quint32(rects.size()), rects.data());
    };
    const auto xcbRect = [](const QRect &r) {
        return xcb_rectangle_t{qint16(r.x()), qint16(r.y()), quint16(r.width()), quint16(r.height())};
    };
    // The text page lives in a pixmap on the server: each tick copies the
    // rows in view into the window, as a compositor scrolls a page.
    xcb_pixmap_t page = XCB_NONE;
    if (content == MovingScene::Content::text) {
        const QImage picture = MovingScene::textPage(size).convertToFormat(QImage::Format_RGB32);
        page = xcb_generate_id(scene.c);
        xcb_create_pixmap(scene.c, scene.screen->root_depth, page, scene.window, quint16(picture.width()),
                          quint16(picture.height()));
        // A request carries about 65536 pixels at most, 256 KiB at 4 bytes each: a page 1920 wide
        // goes up 34 rows at a time.
        const int rowsPerRequest = std::max(1, (1 << 16) / picture.width());
        for (int y = 0; y < picture.height(); y += rowsPerRequest) {
            const int rows = std::min(rowsPerRequest, picture.height() - y);
            xcb_put_image(scene.c, XCB_IMAGE_FORMAT_Z_PIXMAP, page, pens[0], quint16(picture.width()), quint16(rows), 0,
                          qint16(y), 0, scene.screen->root_depth, quint32(picture.bytesPerLine() * rows),
                          picture.constScanLine(y));
        }
        xcb_flush(scene.c);
    }
    MovingScene state(size, content);
    auto next = std::chrono::steady_clock::now();
    while (!g_stop) {
        const auto &changes = state.advance();
        // One tick is drawn while the server serves no other client, so a
        // grab shows a whole state, the one its strip names.
        xcb_grab_server(scene.c);
        if (page != XCB_NONE)
            xcb_copy_area(scene.c, page, scene.window, pens[0], 0,
                          qint16(MovingScene::scrollOffset(size, state.tick())), 0, 0, quint16(size.width()),
                          quint16(size.height()));
        for (int i = 0; i < MovingScene::kColours; ++i) {
            std::vector<xcb_rectangle_t> rects;
            for (const QRect &r : changes[size_t(i)]) rects.push_back(xcbRect(r));
            fill(pens[size_t(i)], rects);
        }
        // The strip is painted after the page and the cells, so neither can cover it.
        std::vector<xcb_rectangle_t> black, white;
        for (const auto &[rect, isWhite] : MovingScene::code(state.tick()))
            (isWhite ? white : black).push_back(xcbRect(rect));
        fill(pens[MovingScene::kColours], black);
        fill(pens[MovingScene::kColours + 1], white);
        // The ungrab has to go out with this flush, or other clients would stay locked out during
        // the sleep below.
        xcb_ungrab_server(scene.c);
        xcb_flush(scene.c);
        // The deadline moves on from the previous one, not from now, so a late tick is made up and
        // the pace of 30 a second does not drift.
        next += std::chrono::microseconds(33333);
        std::this_thread::sleep_until(next);
    }
    return 0;
}

int runSyncPlayer(const QByteArray &display, const QSize &size, double period) {
    Window flipper;
    if (!flipper.open(display, size.width(), size.height(), 0x000000)) return 1;
    constexpr int kRate = TonePlayback::kRate;
    int error = 0;
    pa_simple *player = TonePlayback::open("Quibra bench", "sync tone", 50, &error);
    if (!player) {
        std::fprintf(stderr, "sync player: %s\n", pa_strerror(error));
        return 1;
    }
    const auto periodFrames = int64_t(period * kRate);
    int64_t written = 0;
    int shown = -1;
    std::vector<float> chunk(kRate / 100);
    while (!g_stop) {
        for (size_t i = 0; i < chunk.size(); ++i) {
            // n counts frames from the start of the run, so tone and silence carry on across
            // chunks: with a period of 1 s, frames 0 to kRate - 1 sound and the next kRate are
            // silent.
            const int64_t n = written + int64_t(i);
            const bool on = (n / periodFrames) % 2 == 0;
            chunk[i] = on ? TonePlayback::toneSample(n) : 0.0f;
        }
        if (pa_simple_write(player, chunk.data(), chunk.size() * sizeof(float), &error) < 0) break;
        written += int64_t(chunk.size());
        const int64_t played = TonePlayback::played(player, written, &error);
        // The same even-or-odd test as for the samples, applied to the playback position, which
        // trails written by the audio still buffered. An unknown position shows black.
        const int state = played < 0 ? 0 : ((played / periodFrames) % 2 == 0 ? 1 : 0);
        if (state != shown) {
            flipper.fill(state ? 0xffffff : 0x000000);
            shown = state;
        }
    }
    pa_simple_free(player);
    return 0;
}

}  // namespace BenchScenes
