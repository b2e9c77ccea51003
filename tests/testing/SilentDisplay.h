#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
