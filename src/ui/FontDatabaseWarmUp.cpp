#include "ui/FontDatabaseWarmUp.h"

#include "support/BackgroundWarmUp.h"

#include <QFontDatabase>

namespace FontDatabaseWarmUp {
namespace {

BackgroundWarmUp &fill() {
    // Listing the families fills the whole database.
    static BackgroundWarmUp w([] { (void)QFontDatabase::families(); });
    return w;
}

}  // namespace

void start() {
    fill().start();
}

void whenReady(QObject *context, std::function<void()> then) {
    fill().whenDone(context, std::move(then));
}

}  // namespace FontDatabaseWarmUp
