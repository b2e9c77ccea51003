#pragma once

#include "platform/HotKeyBackend.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <utility>
#include <vector>

// Records grabs and refuses the combinations a test names.
class FakeHotKeyBackend : public HotKeyBackend {
public:
    struct Combination {
        quint32 keyCode;
        quint32 modifiers;
        bool operator<(const Combination &o) const {
            return std::pair(keyCode, modifiers) < std::pair(o.keyCode, o.modifiers);
        }
    };

    void setPressHandler(PressHandler handler) override { this->handler = std::move(handler); }
    HotKeyGrabResult grab(quint32 id, quint32 keyCode, quint32 modifiers) override {
        const auto refusal = refusals.find({keyCode, modifiers});
        if (refusal != refusals.end()) return refusal->second;
        grabs[id] = {keyCode, modifiers};
        return {};
    }
    HotKeyGrabResult grabNamed(quint32 id, quint32 keyCode, quint32 modifiers, const HotKeyName &name) override {
        const HotKeyGrabResult result = grab(id, keyCode, modifiers);
        if (result.ok()) names[id] = name.action;
        return result;
    }
    void setRefusalHandler(RefusalHandler handler) override { refusalHandler = std::move(handler); }
    void ungrab(quint32 id) override {
        grabs.erase(id);
        ungrabbed.push_back(id);
    }

    void whenReady(std::function<void()> ready) override {
        if (opening)
            readyCalls.push_back(std::move(ready));
        else
            ready();
    }
    // A backend whose connection was opening finishes opening.
    void finishOpening() {
        opening = false;
        for (const auto &ready : std::exchange(readyCalls, {})) ready();
    }

    // What the display server would report for a key stroke.
    void press(quint32 id) {
        if (handler) handler(id);
    }

    // What a desktop that asks the user first would report later.
    void refuseLater(const QStringList &descriptions) {
        if (refusalHandler) refusalHandler(descriptions, QStringLiteral("the user said no"));
    }

    PressHandler handler;
    RefusalHandler refusalHandler;
    bool opening = false;  // whenReady() waits for finishOpening()
    std::vector<std::function<void()>> readyCalls;
    std::map<quint32, QString> names;  // the action of each named grab
    std::map<quint32, Combination> grabs;
    std::vector<quint32> ungrabbed;
    std::map<Combination, HotKeyGrabResult> refusals;
};
