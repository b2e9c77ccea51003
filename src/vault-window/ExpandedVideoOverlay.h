#pragma once

#include "vault-window/ExpandedOverlay.h"

class VaultVideoPlayer;

// A video over the whole window in a large player, playing from the start
// when it opens; closing pauses it.
class ExpandedVideoOverlay : public ExpandedOverlay {
    Q_OBJECT
public:
    ExpandedVideoOverlay(const QString &path, QWidget *parent);
    VaultVideoPlayer *player() const { return m_player; }
    QString path() const { return m_path; }

protected:
    void layoutContent() override;
    void showEvent(QShowEvent *event) override;

private:
    QString m_path;
    VaultVideoPlayer *m_player;
    bool m_started = false;
};
