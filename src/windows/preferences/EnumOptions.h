#pragma once

#include "core/SettingsModel.h"
#include "windows/preferences/SettingsPicker.h"

#include <functional>
#include <vector>

// A picker's options for every case of a settings enum: labelled and valued
// by the case's text, each with an icon of our set when `symbol` names one.
template <typename E>
std::vector<SettingsPicker::Option> enumOptions(const std::function<QString(E)> &symbol = {}) {
    std::vector<SettingsPicker::Option> options;
    for (E value : allCases<E>()) {
        options.push_back({enumText(value), enumText(value), symbol ? symbol(value) : QString()});
    }
    return options;
}

// The case a picker's value names, or `fallback` for a value no case has.
template <typename E>
E enumFromVariant(const QVariant &value, E fallback) {
    return enumFromText<E>(value.toString()).value_or(fallback);
}
