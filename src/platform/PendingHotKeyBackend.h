#pragma once

#include "platform/HotKeyBackend.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

// Global hot keys whose backend is known only later (the desktop portal is
// asked without waiting whether it binds shortcuts). Until then grabs and
// releases are held and answered as taken, the way a desktop that asks the
// user first answers them; choose() hands the held grabs to the backend,
// and those it refuses reach the refusal handler. From then on everything
// goes straight to it. Main thread only.
class PendingHotKeyBackend : public HotKeyBackend {
public:
    using Chosen = std::function<void(const std::shared_ptr<HotKeyBackend> &)>;

    // Only the first choice counts.
    void choose(std::shared_ptr<HotKeyBackend> backend);
    // The backend chosen; null until then.
    const std::shared_ptr<HotKeyBackend> &backend() const { return m_backend; }
    // Called with the backend once chosen (at once when it is already).
    void whenChosen(Chosen chosen);

    void setPressHandler(PressHandler handler) override;
    HotKeyGrabResult grab(quint32 id, quint32 keyCode, quint32 modifiers) override;
    HotKeyGrabResult grabNamed(quint32 id, quint32 keyCode, quint32 modifiers, const HotKeyName &name) override;
    void ungrab(quint32 id) override;
    void setRefusalHandler(RefusalHandler handler) override;

private:
    struct Held {
        quint32 keyCode = 0;
        quint32 modifiers = 0;
        HotKeyName name;
    };

    std::shared_ptr<HotKeyBackend> m_backend;
    std::map<quint32, Held> m_held;  // by the caller's id, while none is chosen
    PressHandler m_press;
    RefusalHandler m_refused;
    std::vector<Chosen> m_chosen;
};
