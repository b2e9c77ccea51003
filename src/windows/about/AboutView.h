#pragma once

#include "windows/about/AboutServices.h"

#include <QWidget>

class AboutGlow;
class AboutHero;
class AboutMotion;
class InfoBadge;
class LinkButton;
class SymbolTextButton;
class VisualEffectView;

// The About window's content: icon, name and tagline, the four feature
// tiles, the version, links to the service, the update check and the
// diagnostic log. Its parts arrive one after the other when it first shows;
// the icon's shadow then pulses while the window is on screen and rests
// while it is hidden (AboutMotion).
class AboutView : public QWidget {
    Q_OBJECT
public:
    explicit AboutView(AboutServices services, QWidget *parent = nullptr);
    ~AboutView() override;

    QString versionLine() const;
    SymbolTextButton *updateButton() const { return m_updateButton; }
    SymbolTextButton *logButton() const { return m_logButton; }
    LinkButton *websiteLink() const { return m_website; }
    LinkButton *supportLink() const { return m_support; }
    AboutHero *hero() const { return m_hero; }
    bool hasAppeared() const;
    bool isGlowRunning() const;
    bool isEntranceRunning() const;

    // The update button's click: a check, when one can start.
    void checkForUpdates();
    void revealLog();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void adaptTextToBackground();
    QWidget *buildContent();
    void updateUpdateButton();

    AboutServices m_services;
    VisualEffectView *m_background = nullptr;
    AboutGlow *m_glowLayer = nullptr;
    QWidget *m_content = nullptr;
    AboutHero *m_hero = nullptr;
    InfoBadge *m_versionBadge = nullptr;
    LinkButton *m_website = nullptr;
    LinkButton *m_support = nullptr;
    SymbolTextButton *m_updateButton = nullptr;
    SymbolTextButton *m_logButton = nullptr;
    AboutMotion *m_motion = nullptr;
};
