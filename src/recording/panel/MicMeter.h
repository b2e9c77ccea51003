#pragma once

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

#include <vector>

// The microphone's live level as a row of bars that grow from left to
// right, in a 26 × 14 frame. Display only.
class MicMeter : public QWidget {
    Q_OBJECT
public:
    enum class Tint { green, orange, red, unlit };
    struct Bar {
        bool lit = false;
        Tint tint = Tint::unlit;
        int height = 0;  // points
        friend bool operator==(const Bar &, const Bar &) = default;
    };
    static constexpr int kBarWidth = 3;
    static constexpr int kSpacing = 2;
    static constexpr int kLevelAnimationMs = 50;

    // The bars for a level: bar i is lit when `active` and `level` reaches
    // its threshold (i + 1) / count less 0.12; the top ones are orange, then
    // red. No bars for a count of 0 or below.
    static std::vector<Bar> bars(float level, bool active, int count);
    static QColor colour(Tint tint, const QPalette &palette);

    explicit MicMeter(int barCount = 5, QWidget *parent = nullptr);

    // The level eases to a new value over 50 ms.
    void setLevel(float level);
    void setActive(bool active);
    float level() const { return m_level; }
    // The level drawn now, part way through the easing.
    float shownLevel() const { return m_shown; }
    bool isActive() const { return m_active; }
    int barCount() const { return m_count; }

    QSize sizeHint() const override { return {26, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    float m_level = 0;
    float m_shown = 0;
    bool m_active = false;
    QVariantAnimation m_easing;
};
