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
// state (a draft key, a listening shortcut row) starts fresh. The first
// one waits until the window has painted once: the window appears with its
// sidebar, the tab's header and its footer, and the section, the costly
// part, follows on the next turn (or as soon as someone asks for it).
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

    // The section shown now (tests), built now if it was still to come.
    QWidget *section() const;
    const std::vector<SidebarTabRow *> &sidebarRows() const { return m_rows; }
    QPushButton *saveButton() const { return m_save; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *buildSidebar();
    QWidget *buildHeader(SettingsTab tab);
    QWidget *buildSection(SettingsTab tab) const;
    void showSelectedTab();
    // Builds the selected tab's section into its page, unless it is there.
    void placeSection() const;

    PreferencesServices m_services;
    SettingsTab m_selectedTab;
    std::vector<SidebarTabRow *> m_rows;
    QScrollArea *m_scroll = nullptr;
    // The selected tab's page, and its section once built (the getter
    // builds it: mutable).
    QWidget *m_page = nullptr;
    mutable QWidget *m_section = nullptr;
    // Whether the window has painted: a section is built at once from then on.
    bool m_painted = false;
    QPushButton *m_save = nullptr;
};
