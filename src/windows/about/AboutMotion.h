#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class AboutGlow;
class AboutHero;
class QVariantAnimation;
class QWidget;

// The About window's movement. On the first showing the icon grows in and
// the parts added with addFadeUp() rise into place one after the other;
// afterwards the icon's shadow pulses while the window is on screen. Hiding
// the window ends the entrance at its last frame and rests the pulse.
class AboutMotion : public QObject {
    Q_OBJECT
public:
    // `view` is the window's content: the pulse starts only while it is visible.
    AboutMotion(QWidget *view, AboutHero *hero, AboutGlow *glow);
    ~AboutMotion() override;

    // `item` arrives `delaySeconds` after the entrance starts.
    void addFadeUp(QWidget *item, double delaySeconds);

    // The view shows: the entrance the first time, the pulse after that.
    void shown();
    // The view hides: nothing animates while nobody can see it.
    void hidden();

    bool hasAppeared() const { return m_appeared; }
    bool isGlowRunning() const { return m_glow.isActive(); }
    bool isEntranceRunning() const;

private:
    void startEntrance();
    void startGlow();
    void stepGlow();
    void applyEntrance(qreal elapsedMs);

    QWidget *m_view;
    AboutHero *m_hero;
    AboutGlow *m_glowLayer;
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
