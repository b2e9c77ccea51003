#pragma once

#include "capture/vault/CaptureHistoryRecord.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class VaultBadge;

// The title and caption editor at the top of the detail pane. The edited
// texts are compared with the stored record: Save and Revert show only while
// they differ in a way worth saving. Only videos have a caption input; an
// image's stored caption is never touched from here.
class DetailEditor : public QWidget {
    Q_OBJECT

public:
    enum class Field { title, caption };
    // Edited title as typed; the caption for videos, none for images.
    using SaveHandler = std::function<void(const QString &title, const std::optional<QString> &caption)>;

    // Dirty: a non-blank title that differs from the stored one (after
    // trimming), or, for a video, a trimmed caption that differs from the
    // stored one (none counts as empty).
    static bool isDirty(const CaptureHistoryRecord &record, const QString &title, const QString &caption);
    // What a commit saves, or nullopt when nothing is dirty.
    struct Commit {
        QString title;
        std::optional<QString> caption;
    };
    static std::optional<Commit> commitFor(const CaptureHistoryRecord &record, const QString &title,
                                           const QString &caption);

    DetailEditor(const CaptureHistoryRecord &record, SaveHandler onSave, QWidget *parent = nullptr);

    // The record as stored now; the edited texts stay as typed. A different
    // record starts over with fresh texts and no focus.
    void setRecord(const CaptureHistoryRecord &record);
    const CaptureHistoryRecord &record() const { return m_record; }

    bool isDirty() const;
    // Saves when dirty and clears the focus; does nothing otherwise.
    void commit();
    // Restores the stored texts and clears the focus.
    void revert();

    QLineEdit *titleInput() const { return m_title; }
    QPlainTextEdit *captionInput() const { return m_caption; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *revertButton() const { return m_revert; }

private:
    void refresh();
    void clearFocus();

    CaptureHistoryRecord m_record;
    SaveHandler m_onSave;
    QLineEdit *m_title;
    QPlainTextEdit *m_caption;
    VaultBadge *m_format;
    VaultBadge *m_kind;
    QWidget *m_dirtyRow;
    QPushButton *m_revert;
    QPushButton *m_save;
};
