#pragma once

#include "vault-window/VaultHoverButton.h"

// A button of the detail pane's action bar: a symbol (or a spinner while
// loading) and a title. Prominent buttons are filled with the accent;
// destructive ones are red. Loading does not disable the button: a click
// still runs its action.
class VaultActionButton : public VaultHoverButton {
    Q_OBJECT

public:
    enum class Role { none, destructive, cancel };

    VaultActionButton(const QString &title, const QString &systemImage, Role role = Role::none, bool prominent = false,
                      const QString &helpText = {}, QWidget *parent = nullptr);

    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }
    Role role() const { return m_role; }
    bool isProminent() const { return m_prominent; }
    // The colour of the title and symbol (tests check the tint rules).
    QColor tint() const;
    QSize sizeHint() const override;

protected:
    void paintButton(QPainter &painter, const QRectF &rect) override;
    void timerEvent(QTimerEvent *event) override;

private:
    QString m_symbol;
    Role m_role;
    bool m_prominent;
    bool m_loading = false;
    int m_spinTimer = 0;
    int m_spinStep = 0;
};
