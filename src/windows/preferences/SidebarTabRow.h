#pragma once

#include "windows/preferences/SettingsTab.h"

#include <QAbstractButton>

// One tab of the preferences sidebar: a tinted icon tile and the tab's
// title; the selected row lies on a rounded highlight.
class SidebarTabRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SidebarTabRow(SettingsTab tab, QWidget *parent = nullptr);

    SettingsTab tab() const { return m_tab; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    SettingsTab m_tab;
    bool m_selected = false;
    bool m_keyboardFocus = false;  // the ring shows only for focus by Tab
};
