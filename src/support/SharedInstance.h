#pragma once

#include <QtGlobal>

#include <memory>
#include <mutex>
#include <utility>

// The slot behind a type's process-wide `shared()` instance when the Application owns
// the object and only lends it out. The type's destructor calls forget() so a
// late `shared()` never reaches an object that is going away.
template <typename T>
class SharedInstance {
public:
    T *get() const { return m_instance; }
    bool has() const { return m_instance != nullptr; }
    void set(T *instance) { m_instance = instance; }
    void forget(const T *instance) {
        if (m_instance == instance) m_instance = nullptr;
    }

private:
    T *m_instance = nullptr;
};

// Gives a service type T its process-wide `shared()`, `hasShared()` and
// `setShared()` when the composition root owns the one instance and lends it
// out. T's destructor calls forgetShared(this), so a late `shared()` never
// reaches an object that is going away.
template <typename T>
class LentShared {
public:
    static T &shared() {
        Q_ASSERT_X(slot().has(), "shared()", "the application installs this service first");
        return *slot().get();
    }
    static bool hasShared() { return slot().has(); }
    static void setShared(T *instance) { slot().set(instance); }

protected:
    static void forgetShared(const T *instance) { slot().forget(instance); }

private:
    static SharedInstance<T> &slot() {
        static SharedInstance<T> instance;
        return instance;
    }
};

// The slot behind a type's process-wide `shared()` instance when the slot owns
// the object: made on first use unless one was installed, replaceable by tests
// and start-up. Safe to use from any thread.
template <typename T>
class OwnedSharedInstance {
public:
    // Returns the installed instance, making one with `make` when there is none.
    template <typename Make>
    T &getOrMake(Make &&make) {
        std::lock_guard lock(m_mutex);
        if (!m_instance) m_instance = std::forward<Make>(make)();
        return *m_instance;
    }

    // The instance made or installed so far, or null; makes none.
    T *peek() {
        std::lock_guard lock(m_mutex);
        return m_instance.get();
    }

    void install(std::unique_ptr<T> instance) {
        std::unique_ptr<T> old;
        {
            std::lock_guard lock(m_mutex);
            old = std::move(m_instance);
            m_instance = std::move(instance);
        }
        // `old` is destroyed here, after it finished its work, outside the lock.
    }

private:
    std::mutex m_mutex;
    std::unique_ptr<T> m_instance;
};
