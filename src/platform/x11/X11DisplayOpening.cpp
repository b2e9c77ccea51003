/*
 * Opens a display on a second thread and hands it over through a shared future, so that several
 * threads can wait for it. The notice is finished once the future has its value, for callers who
 * would rather be told.
 */
#include "platform/x11/X11DisplayOpening.h"

#include "support/AppLog.h"

X11DisplayOpening::X11DisplayOpening(const QByteArray &displayName, std::chrono::milliseconds wait) : m_wait(wait) {
    std::promise<std::shared_ptr<X11Display>> opened;
    m_display = opened.get_future().share();
    m_thread = std::thread([displayName, opened = std::move(opened), notice = m_notice]() mutable {
        // The value goes in first, so a listener woken by the notice finds get() ready.
        opened.set_value(X11Display::open(displayName));
        notice.finish();
    });
}

X11DisplayOpening::X11DisplayOpening(std::shared_ptr<X11Display> opened) {
    std::promise<std::shared_ptr<X11Display>> ready;
    ready.set_value(std::move(opened));
    m_display = ready.get_future().share();
    m_notice.finish();
}

X11DisplayOpening::~X11DisplayOpening() {
    // A display passed in ready starts no thread.
    if (m_thread.joinable()) m_thread.join();
}

std::shared_ptr<X11Display> X11DisplayOpening::get() const {
    const auto display = m_display;  // a copy of its own for this thread
    if (display.wait_for(m_wait) == std::future_status::ready) return display.get();
    const QString why = QStringLiteral("the X display did not answer within %1 s").arg(m_wait.count() / 1000.0);
    logg(LogArea::capture, QStringLiteral("screen not read — ") + why);
    return X11Display::failed({GrabError::Code::noDisplay, 0, why});
}
