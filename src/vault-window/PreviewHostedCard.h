#pragma once

#include <QWidget>

class QLabel;

// What the preview shows for an uploaded video whose file is gone and whose
// page cannot be shown here: the video symbol, the file's name, a note that
// the video is online and a button that opens it in the browser.
class PreviewHostedCard : public QWidget {
    Q_OBJECT
public:
    explicit PreviewHostedCard(QWidget *parent = nullptr);

    void setFileName(const QString &name);

Q_SIGNALS:
    void openClicked();

private:
    QLabel *m_name;
};
