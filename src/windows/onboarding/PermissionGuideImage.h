#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;

// A grant's guide: its picture (resources/PermissionGuides/<name>.png),
// scaled to the width with its aspect kept, the caption under it, and, when
// the last check found the grant missing, what the check found. A picture
// that is missing or unreadable is left out and the caption shows alone.
// The picture is read the first time the guide opens, not with the window.
class PermissionGuideImage : public QWidget {
    Q_OBJECT
public:
    PermissionGuideImage(const QString &name, const QString &caption, QWidget *parent = nullptr);

    // Reads the picture, once.
    void load();
    bool isLoaded() const { return m_loaded; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QString caption() const;
    // What the check found, or nothing when it found the grant.
    void setCause(const QString &cause);
    QString causeText() const;

    // The picture of `name`, or a null image; `folder` is where the
    // pictures are (the resources' folder unless a test says otherwise).
    static QImage loadPicture(const QString &name, const QString &folder = defaultFolder());
    static QString defaultFolder() { return QStringLiteral(":/PermissionGuides"); }

private:
    QString m_name;
    bool m_loaded = false;
    QImage m_picture;
    QLabel *m_caption = nullptr;
    QLabel *m_cause = nullptr;
};

// The picture itself: as wide as it is given, as tall as its aspect says.
class GuidePicture : public QWidget {
    Q_OBJECT
public:
    explicit GuidePicture(QImage picture, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_picture;
};
