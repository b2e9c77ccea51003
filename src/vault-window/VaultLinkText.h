#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

// The hosted link of the detail pane on one line, truncated in the middle:
// a web link in the link colour that opens when clicked, anything else as
// plain text that does nothing.
class VaultLinkText : public QWidget {
    Q_OBJECT
public:
    explicit VaultLinkText(QWidget *parent = nullptr);
    void setLink(const QString &text, const std::optional<QUrl> &url);
    QString text() const { return m_text; }
    bool isLink() const { return m_url.has_value(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void activated(const QUrl &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    std::optional<QUrl> m_url;
};
