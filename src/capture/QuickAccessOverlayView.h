#pragma once

#include <QImage>
#include <QPixmap>
#include <QUuid>
#include <QWidget>

#include <functional>

class AppEvents;
class OverlayActionButton;
class QAbstractButton;
class QuickAccessOverlayManager;
class SettingsModel;
class VisualEffectView;

// The quick-access card: a thumbnail of the capture, "Snip Ready" with its
// size, and Copy, Save, Annotate and Upload (Sign in without an account)
// buttons with a close button, on the heads-up translucent background. It
// keeps no state: it shows the service's current item and calls the
// service's operations. Always 382 × 126; draws nothing without an item.
class QuickAccessOverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kSize{382, 126};

    // `onAnnotate` opens the editor on the item's image and Scroll Snip flag.
    QuickAccessOverlayView(QuickAccessOverlayManager &overlay, SettingsModel &settings, AppEvents &events,
                           std::function<void(const QImage &, bool)> onAnnotate, QWidget *parent = nullptr);

    // The buttons, by title ("Copy", "Save", "Annotate", "Upload", "Sign in"),
    // and the close button ("Close").
    QAbstractButton *button(const QString &title) const;
    // The thumbnail and title now shown (tests).
    const QPixmap &thumbnail() const { return m_thumbnail; }
    QString titleText() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class QuickAccessCardFace;
    void refresh();
    void updateThumbnail();
    void applyMask();
    OverlayActionButton *addButton(const QString &symbol, const QString &title, std::function<void()> action);

    QuickAccessOverlayManager &m_overlay;
    SettingsModel &m_settings;
    AppEvents &m_events;
    std::function<void(const QImage &, bool)> m_onAnnotate;
    VisualEffectView *m_background = nullptr;
    QWidget *m_face = nullptr;
    QList<QAbstractButton *> m_buttons;
    OverlayActionButton *m_upload = nullptr;
    OverlayActionButton *m_signIn = nullptr;
    QAbstractButton *m_close = nullptr;
    QPixmap m_thumbnail;
    QUuid m_thumbnailFor;
};
