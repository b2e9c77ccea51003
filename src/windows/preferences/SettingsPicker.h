#pragma once

#include <QComboBox>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>
#include <vector>

// A menu picker with a stored value per entry, at least `width` wide and
// wide enough for its longest entry in the font it shows (a desktop with a
// larger font gets a wider picker, never a cut label). A value that
// matches no entry shows the picker with nothing selected until the user
// picks one; picking calls `onPicked` with the entry's value.
class SettingsPicker : public QComboBox {
    Q_OBJECT
public:
    struct Option {
        QString label;
        QVariant value;
        QString symbol;  // optional icon of our set
    };

    // `width`: the narrowest the picker gets.
    SettingsPicker(std::vector<Option> options, int width, QWidget *parent = nullptr);

    // Shows `value` without reporting a pick.
    void showValue(const QVariant &value);
    // The value of the entry shown, or an invalid value when none is.
    QVariant value() const;
    // Picks the entry with this label as a user would (tests).
    bool pick(const QString &label);

    std::function<void(const QVariant &)> onPicked;
};
