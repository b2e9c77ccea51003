#include "platform/x11/X11ClickMonitor.h"
#include "platform/x11/X11ScrollInput.h"
#include "platform/x11/X11WheelWatch.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// A display on 127.0.0.1 that takes connections and never answers their
// set-up: a listening socket nobody accepts from. Closing it (release(),
// or on its own after kHoldMs) resets every connection waiting on it, so a
// client stuck in its set-up gets an error.
class SilentDisplay {
public:
    static constexpr int kHoldMs = 20000;

    SilentDisplay() {
        for (int number = 300; number < 400 && m_fd < 0; ++number) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(quint16(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(fd, 16) == 0) {
                m_fd = fd;
                m_name = "127.0.0.1:" + QByteArray::number(number);
            } else {
                ::close(fd);
            }
        }
        m_closer = std::thread([this] {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(kHoldMs), [this] { return m_releasing; });
            m_released = true;
            if (m_fd >= 0) ::close(m_fd);
        });
    }
    ~SilentDisplay() { release(); }

    QByteArray name() const { return m_name; }
    bool released() {
        std::lock_guard lock(m_mutex);
        return m_released;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_releasing = true;
        }
        m_wake.notify_all();
        if (m_closer.joinable()) m_closer.join();
    }

private:
    int m_fd = -1;
    QByteArray m_name;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_releasing = false;
    bool m_released = false;
    std::thread m_closer;
};

}  // namespace

// The watchers the app makes at launch open their X connections off the
// main thread: making one returns at once even where the display server
// does not answer, and the first use learns that it can't watch.
class TestX11LaunchConnections : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aWatcherIsMadeWithoutWaitingForTheServer_data() {
        QTest::addColumn<QString>("watcher");
        QTest::newRow("click monitor") << QStringLiteral("clicks");
        QTest::newRow("wheel watch") << QStringLiteral("wheel");
        QTest::newRow("scroll input") << QStringLiteral("input");
    }

    void aWatcherIsMadeWithoutWaitingForTheServer() {
        QFETCH(QString, watcher);
        SilentDisplay display;
        QVERIFY(!display.name().isEmpty());
        QElapsedTimer made;
        made.start();
        std::unique_ptr<X11ClickMonitor> clicks;
        std::unique_ptr<X11WheelWatch> wheel;
        std::unique_ptr<X11ScrollInput> input;
        if (watcher == QLatin1String("clicks")) {
            clicks = std::make_unique<X11ClickMonitor>(display.name());
        } else if (watcher == QLatin1String("input")) {
            input = std::make_unique<X11ScrollInput>(display.name());
        } else {
            wheel = std::make_unique<X11WheelWatch>(display.name());
        }
        // Made while the server still held every connection unanswered.
        QVERIFY2(!display.released(), qPrintable(QStringLiteral("made after %1ms").arg(made.elapsed())));
        display.release();
        if (clicks) {
            QVERIFY(!clicks->isAvailable());
            QVERIFY(!clicks->start([] {}));
            QVERIFY(!clicks->unavailableReason().isEmpty());
        } else if (input) {
            QVERIFY(!input->isAvailable());
            QVERIFY(!input->pointer());
            QVERIFY(!input->grabEscape());
        } else {
            QVERIFY(!wheel->isAvailable());
            QVERIFY(!wheel->start([] {}));
            QVERIFY(!wheel->unavailableReason().isEmpty());
        }
    }
};

#include "testing/TestMain.h"
QUIBRA_TEST_GUILESS_MAIN(TestX11LaunchConnections)
#include "tst_x11launchconnections.moc"
