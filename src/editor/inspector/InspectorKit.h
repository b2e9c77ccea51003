#pragma once

#include "editor/inspector/StylePart.h"

#include <QAbstractButton>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// The inspector's small kit: every row shares the same dark, compact look.

// A titled block (the title in capitals, 9 bold, white at 0.33) with its
// content and a closing one-point rule. Sections add their rows to content().
class InspectorSection : public StylePart {
    Q_OBJECT
public:
    InspectorSection(EditorModel &model, const QString &title, QWidget *parent);
    QString title() const { return m_title; }
    QVBoxLayout *content() const { return m_content; }
    // The title's row: the shadow section puts its switch there.
    QHBoxLayout *header() const { return m_header; }

private:
    QString m_title;
    QHBoxLayout *m_header;
    QVBoxLayout *m_content;
};

// The field chrome: a row inset 7 points on a faint rounded rectangle, 27
// high, `width` wide or (without one) as wide as it gets.
class FieldFrame : public QWidget {
    Q_OBJECT
public:
    FieldFrame(std::optional<int> width, QWidget *parent);
    QHBoxLayout *row() const { return m_row; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QHBoxLayout *m_row;
};

// A compact value menu in field chrome: its label, a flexible space and a
// small chevron. A press opens the menu below it; items are plain actions
// (no item is marked current). The menu is made when it opens, so a field
// costs little until it is used.
class MenuField : public QAbstractButton {
    Q_OBJECT
public:
    struct Item {
        QString title;  // empty: a separator
        std::function<void()> action;
    };

    MenuField(std::optional<int> width, const QString &label, QWidget *parent);
    void setLabel(const QString &label);
    QString label() const { return text(); }
    void addItem(const QString &title, std::function<void()> action);
    void addSeparator();
    const QList<Item> &items() const { return m_items; }
    // Opens the menu below the field and returns it (also for tests).
    QMenu *openMenu();
    QMenu *menu() const { return m_menu; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<int> m_width;
    QList<Item> m_items;
    QPointer<QMenu> m_menu;
};

// A label, a flexible space and a 74-wide value menu whose items are whole
// numbers followed by `suffix`. Choosing v calls `set` with v, then copies
// the live style onto the selection.
class PropertyRow : public QWidget {
    Q_OBJECT
public:
    PropertyRow(EditorModel &model, const QString &label, const QString &suffix, const QList<int> &options,
                std::function<void(double)> set, QWidget *parent);
    // Shows a value: its whole part and the suffix.
    void showValue(double value);
    MenuField *menuField() const { return m_menu; }

private:
    QString m_suffix;
    MenuField *m_menu;
};

// The menu items of a number list: "v" + suffix, choosing v sets it and
// applies the style to the selection.
void addNumberItems(MenuField *field, EditorModel &model, const QList<int> &options, const QString &suffix,
                    const std::function<void(double)> &set);

// A full-width action button, 30 high: symbol, title, space; white at 0.85,
// or light red when destructive.
class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    PanelButton(const QString &icon, const QString &title, bool destructive, std::function<void()> action,
                QWidget *parent);
    QString icon() const { return m_icon; }
    bool isDestructive() const { return m_destructive; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_destructive;
};

// A mini switch tinted with the brand colour.
class InspectorSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit InspectorSwitch(QWidget *parent);
    // Shows a state without emitting anything.
    void showChecked(bool on);
    QSize sizeHint() const override { return {28, 16}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A row label of the inspector: 11.5 medium, white at 0.68.
QLabel *inspectorLabel(const QString &text, QWidget *parent);

// A display-only field: a 16-point swatch of a colour (faint white when
// none) and a text, 11 medium monospaced.
class ColorField : public FieldFrame {
    Q_OBJECT
public:
    explicit ColorField(QWidget *parent);
    void display(const std::optional<QColor> &color, const QString &text);
    QString text() const;
    std::optional<QColor> color() const { return m_color; }

private:
    class Swatch;
    Swatch *m_swatch;
    QLabel *m_text;
    std::optional<QColor> m_color;
};
