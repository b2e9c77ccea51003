/*
 * Keeps two ways of changing the entry apart: showValue moves the selection silently, while a
 * user's choice, or pick standing in for one, arrives through QComboBox::activated and is handed
 * to onPicked.
 */
#include "windows/preferences/SettingsPicker.h"

#include "ui/PaintKit.h"
#include "windows/preferences/SettingsStyle.h"

#include <QSignalBlocker>

SettingsPicker::SettingsPicker(std::vector<Option> options, int width, QWidget *parent) : QComboBox(parent) {
    setMinimumWidth(width);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (const Option &option : options) {
        if (option.symbol.isEmpty()) {
            addItem(option.label, option.value);
        } else {
            const QPixmap icon = SettingsStyle::symbol(option.symbol, 14, PaintKit::textColor(palette(), 0.8), this);
            addItem(QIcon(icon), option.label, option.value);
        }
    }
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (onPicked && index >= 0) onPicked(itemData(index));
    });
}

void SettingsPicker::showValue(const QVariant &value) {
    const QSignalBlocker block(this);
    // findData gives -1 for a value no entry holds; that clears the selection, and value() then
    // returns an invalid QVariant.
    setCurrentIndex(findData(value));
}

QVariant SettingsPicker::value() const {
    return currentIndex() < 0 ? QVariant() : currentData();
}

bool SettingsPicker::pick(const QString &label) {
    const int index = findText(label);
    if (index < 0) return false;
    setCurrentIndex(index);
    // setCurrentIndex does not emit activated, so without this line onPicked would not run.
    Q_EMIT activated(index);
    return true;
}
