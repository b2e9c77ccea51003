#pragma once

// What Qt's own mnemonic-reading widgets (buttons, check boxes, menu items)
// show of their texts, to check that every "&" of ours is shown as written.
#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace LiteralTextCheck {

// Qt's own classes read "&x" as a mnemonic; our painted buttons draw text()
// as it is.
inline bool readsMnemonics(const QObject *object) {
    return qobject_cast<const QAbstractButton *>(object) &&
           QString::fromLatin1(object->metaObject()->className()).startsWith(QLatin1Char('Q'));
}

// The text as such a widget shows it: "&&" is one "&", a lone "&" vanishes.
inline QString shown(const QString &text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            out += text.at(i);
        } else if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
            out += QLatin1Char('&');
            ++i;
        }
    }
    return out;
}

// Texts of `root`'s mnemonic-reading widgets and menu items holding a lone
// "&" (shown as an underline under the next letter, or not at all).
inline QStringList strayAmpersands(const QWidget &root) {
    QStringList out;
    const auto check = [&](const QString &text) {
        if (QString(text).replace(QStringLiteral("&&"), QString()).contains(QLatin1Char('&'))) out << text;
    };
    for (const QAbstractButton *button : root.findChildren<QAbstractButton *>())
        if (readsMnemonics(button)) check(button->text());
    for (const QMenu *menu : root.findChildren<QMenu *>())
        for (const QAction *action : menu->actions()) check(action->text());
    return out;
}

// Every "&"-holding text `root` shows, as shown: labels as written, Qt's
// buttons after mnemonic reading, our painted buttons as written.
inline QStringList shownWithAmpersand(const QWidget &root) {
    QStringList out;
    for (const QWidget *widget : root.findChildren<QWidget *>()) {
        QString text;
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget)) {
            text = readsMnemonics(button) ? shown(button->text()) : button->text();
        } else if (widget->metaObject()->indexOfProperty("text") >= 0) {
            text = widget->property("text").toString();
        }
        if (text.contains(QLatin1Char('&'))) out << text;
    }
    return out;
}

}  // namespace LiteralTextCheck
