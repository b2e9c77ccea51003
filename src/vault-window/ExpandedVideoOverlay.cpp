#include "vault-window/ExpandedVideoOverlay.h"

#include "vault-window/VaultVideoPlayer.h"

ExpandedVideoOverlay::ExpandedVideoOverlay(const QString &path, QWidget *parent)
    : ExpandedOverlay(parent), m_path(path) {
    m_player = new VaultVideoPlayer(this);
    m_player->setSource(path);
}

void ExpandedVideoOverlay::showEvent(QShowEvent *event) {
    ExpandedOverlay::showEvent(event);
    if (m_started) return;
    m_started = true;
    m_player->play();
}

void ExpandedVideoOverlay::layoutContent() {
    m_player->setGeometry(contentArea(24));
}
