#pragma once

#include <QElapsedTimer>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <optional>

class AboutGlow;
class AboutHero;
class FileRevealer;
class InfoBadge;
class LinkButton;
class QVariantAnimation;
class ServiceConfig;
class SymbolTextButton;
class UpdateManager;
class VisualEffectView;

// What the About window shows and reaches, handed in by the shell.
struct AboutServices {
    // The update check; without one the button says why it can't check.
    UpdateManager *updates = nullptr;
    // The service's home and support pages; none when no service is set up.
    std::optional<QUrl> website;
    std::optional<QUrl> support;
    // Shows the diagnostic log in the file manager.
    FileRevealer *revealer = nullptr;
    QString logFile;
    // The application's icon; without one a drawn tile takes its place.
    QIcon appIcon;
    // The build's version, release label and build number.
    QVariantMap buildInfo;
    // Opens a web page in the browser; the desktop's default when empty.
    std::function<void(const QUrl &)> openUrl;

    // The home page and "/contact" of a configured service.
    void setPagesFrom(const ServiceConfig &service);
};

// The About window's content: icon, name and tagline, the four feature
// tiles, the version, links to the service, the update check and the
// diagnostic log. Its parts arrive one after the other when it first shows;
// the icon's shadow then pulses while the window is on screen and rests
// while it is hidden.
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
    bool hasAppeared() const { return m_appeared; }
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
    void addFadeUp(QWidget *item, double delaySeconds);
    void updateUpdateButton();
    void startEntrance();
    void startGlow();
    void stepGlow();
    void applyEntrance(qreal elapsedMs);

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

    struct FadeUpItem {
        QPointer<QWidget> widget;
        double delayMs;
    };
    QList<FadeUpItem> m_fadeUps;
    bool m_appeared = false;
    QPointer<QVariantAnimation> m_entrance;
    QTimer m_glow;
    QElapsedTimer m_glowClock;
    double m_glowPhase = 0;  // 0…2: up, then down
};
