#pragma once

#include "windows/preferences/PreferencesServices.h"
#include "windows/preferences/SettingsTab.h"

#include <QWidget>

#include <vector>

class QPushButton;
class QScrollArea;
class QVBoxLayout;
class SidebarTabRow;

// The content of the preferences window: a sidebar of the four tabs, the
// selected tab's header and section in a scroll view, and a footer whose
// "Save Settings" closes the window. Every control writes its setting the
// moment it changes; nothing waits for the button.
//
// A tab's section is built anew each time the tab is shown, so its view
// state (a draft key, a listening shortcut row) starts fresh.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 600;
    // On a screen too short for the whole window, the content gives up
    // height down to this, leaving room for the window manager's title bar;
    // the section scrolls and the footer stays in view.
    static constexpr int kMinimumHeight = 380;

    // The content's height on a screen whose free area is `availableHeight`
    // pixels tall.
    static int fittedHeight(int availableHeight);

    SettingsView(const PreferencesServices &services, SettingsTab initialTab = SettingsTab::general,
                 QWidget *parent = nullptr);

    SettingsTab selectedTab() const { return m_selectedTab; }
    void selectTab(SettingsTab tab);
    // A request to show a tab ("account", "Recording", …): a text that
    // names no tab leaves the selection alone.
    void selectTab(const QString &request);

    // The section shown now (tests).
    QWidget *section() const { return m_section; }
    const std::vector<SidebarTabRow *> &sidebarRows() const { return m_rows; }
    QPushButton *saveButton() const { return m_save; }

private:
    QWidget *buildSidebar();
    QWidget *buildHeader(SettingsTab tab);
    QWidget *buildSection(SettingsTab tab);
    void showSelectedTab();

    PreferencesServices m_services;
    SettingsTab m_selectedTab;
    std::vector<SidebarTabRow *> m_rows;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_section = nullptr;
    QPushButton *m_save = nullptr;
};
