/*
 * Runs one entrance and then a repeating pulse, both by pushing numbers into widgets made
 * elsewhere. Parts are registered first; the first show starts a single animation whose value is
 * the elapsed time, and applyEntrance turns that into the progress of the icon, the light and each
 * part. When it ends with the view visible, a timer takes over and swings the icon's shadow until
 * the view hides.
 */
#include "windows/about/AboutMotion.h"

#include "windows/about/AboutHero.h"
#include "windows/about/AboutWidgets.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace {

constexpr double kItemMs = 550;  // each part's own arrival
constexpr double kHeroMs = 600;
constexpr int kGlowHalfPeriodMs = 2200;

qreal eased(qreal t, QEasingCurve::Type type) {
    return QEasingCurve(type).valueForProgress(qBound(0.0, t, 1.0));
}

}  // namespace

AboutMotion::AboutMotion(QWidget *view, AboutHero *hero, AboutGlow *glow)
    : QObject(view), m_view(view), m_hero(hero), m_glowLayer(glow) {
    // The swing is slow: 30 steps a second look as smooth as 60, at half
    // the cost.
    m_glow.setInterval(33);
    connect(&m_glow, &QTimer::timeout, this, &AboutMotion::stepGlow);
}

AboutMotion::~AboutMotion() {
    if (m_entrance) m_entrance->stop();
    m_glow.stop();
}

// Register parts before the entrance: the new effect starts at progress 0, which is invisible, and
// only applyEntrance moves it on.
void AboutMotion::addFadeUp(QWidget *item, double delaySeconds) {
    auto *effect = new FadeUpEffect(item);
    item->setGraphicsEffect(effect);
    m_fadeUps.append({item, delaySeconds * 1000});
}

bool AboutMotion::isEntranceRunning() const {
    return m_entrance && m_entrance->state() == QAbstractAnimation::Running;
}

void AboutMotion::shown() {
    if (!m_appeared) {
        startEntrance();
    } else {
        startGlow();
    }
}

void AboutMotion::hidden() {
    if (m_entrance) {
        const int end = m_entrance->duration();
        // Stopping early doesn't emit finished, so the last frame is applied by hand and no part
        // stays half faded.
        m_entrance->stop();
        applyEntrance(end);
    }
    m_glow.stop();
}

void AboutMotion::startEntrance() {
    m_appeared = true;
    double last = kHeroMs;
    for (const FadeUpItem &item : m_fadeUps) last = qMax(last, item.delayMs + kItemMs);
    auto *entrance = new QVariantAnimation(this);
    entrance->setStartValue(0.0);
    // End value and duration are the same number, so the value reads as elapsed milliseconds: a
    // longest delay of 280 ms gives 830.
    entrance->setEndValue(last);
    entrance->setDuration(int(last));
    connect(entrance, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyEntrance(value.toDouble()); });
    connect(entrance, &QVariantAnimation::finished, this, [this, last] {
        applyEntrance(last);
        if (m_view->isVisible()) startGlow();
    });
    m_entrance = entrance;
    entrance->start(QAbstractAnimation::DeleteWhenStopped);
}

void AboutMotion::startGlow() {
    if (m_glow.isActive()) return;
    // Restarting the clock leaves the hidden time out of the phase.
    m_glowClock.start();
    m_glow.start();
}

void AboutMotion::stepGlow() {
    // 2.2 s up and 2.2 s down, easing in and out, resuming where it rests.
    m_glowPhase += m_glowClock.restart() / double(kGlowHalfPeriodMs);
    m_glowPhase = std::fmod(m_glowPhase, 2.0);
    // Phase 0.5 gives 0.5, phase 1 gives 1, and 1.5 is back at 0.5.
    m_hero->setGlow((1 - std::cos(M_PI * m_glowPhase)) / 2);
}

void AboutMotion::applyEntrance(qreal elapsedMs) {
    const qreal heroProgress = eased(elapsedMs / kHeroMs, QEasingCurve::OutCubic);
    m_hero->setAppear(heroProgress);
    m_glowLayer->setAppear(heroProgress);
    bool allThere = true;
    for (const FadeUpItem &item : m_fadeUps) {
        if (!item.widget) continue;
        // With a delay of 120 ms a part is halfway through its time at 395 ms; before the delay
        // the quotient is negative and eased() holds it at 0.
        const qreal progress = eased((elapsedMs - item.delayMs) / kItemMs, QEasingCurve::OutCubic);
        auto *effect = qobject_cast<FadeUpEffect *>(item.widget->graphicsEffect());
        if (effect) effect->setProgress(progress);
        allThere = allThere && progress >= 1;
    }
    if (allThere) {
        // Arrived: the parts paint directly again.
        for (const FadeUpItem &item : m_fadeUps) {
            if (item.widget) item.widget->setGraphicsEffect(nullptr);
        }
    }
}
