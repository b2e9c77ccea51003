#pragma once

#include "core/SettingsModel.h"
#include "windows/preferences/SettingsPicker.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include <functional>

// Controls bound to one setting: the control writes the setting when the
// user changes it and follows the setting when anything else changes it
// (a failed login-item update setting the switch back, another window).
namespace SettingsBinding {

using BoolGetter = bool (SettingsModel::*)() const;
using BoolSetter = void (SettingsModel::*)(bool);
using Signal = void (SettingsModel::*)();

// A switch with no label of its own (its row's title labels it).
// `afterUserChange` runs after the user's change has been stored.
inline QCheckBox *toggle(SettingsModel &settings, BoolGetter get, BoolSetter set, Signal changed,
                         std::function<void(bool)> afterUserChange = {}) {
    auto *box = new QCheckBox;
    box->setChecked((settings.*get)());
    QObject::connect(box, &QCheckBox::clicked, box, [&settings, set, afterUserChange](bool on) {
        (settings.*set)(on);
        if (afterUserChange) afterUserChange(on);
    });
    QObject::connect(&settings, changed, box, [box, &settings, get] {
        const QSignalBlocker block(box);
        box->setChecked((settings.*get)());
    });
    return box;
}

// A picker showing `read()` and storing a pick through `write`.
inline SettingsPicker *picker(SettingsModel &settings, std::vector<SettingsPicker::Option> options, int width,
                              std::function<QVariant()> read, std::function<void(const QVariant &)> write,
                              Signal changed) {
    auto *picker = new SettingsPicker(std::move(options), width);
    picker->showValue(read());
    picker->onPicked = std::move(write);
    QObject::connect(&settings, changed, picker, [picker, read] { picker->showValue(read()); });
    return picker;
}

}  // namespace SettingsBinding
