/*
 * Edits the title and, for videos, the caption of one capture, and shows Save and Revert only
 * while the fields differ from the stored record. Every edit leads to refresh(), which compares
 * the fields with m_record through isDirty(). Saving passes the texts to the handler given at
 * construction and leaves m_record alone; the owner brings the stored result back through
 * setRecord(), which also switches to another capture.
 */
#include "vault-window/DetailEditor.h"

#include "ui/PaintKit.h"
#include "vault-window/VaultBadge.h"
#include "vault-window/VaultKindStyle.h"
#include "vault-window/VaultPaint.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

// Surrounding spaces do not count as an edit: with the title "Login" stored, "  Login " is clean
// and "Login 2" is dirty. A blank title is not a change either, so it alone never offers Save. The
// caption counts only for videos, and a missing one equals an empty one.
bool DetailEditor::isDirty(const CaptureHistoryRecord &record, const QString &title, const QString &caption) {
    const QString trimmedTitle = title.trimmed();
    if (!trimmedTitle.isEmpty() && trimmedTitle != record.title) return true;
    if (record.kind == CaptureHistoryKind::video && caption.trimmed() != record.caption.value_or(QString()))
        return true;
    return false;
}

// Returns nothing when there is no change to save. The texts go out as typed, since trimming
// serves only the comparison. A caption left unset means the capture is not a video, which differs
// from a video whose caption was emptied.
std::optional<DetailEditor::Commit> DetailEditor::commitFor(const CaptureHistoryRecord &record, const QString &title,
                                                            const QString &caption) {
    if (!isDirty(record, title, caption)) return std::nullopt;
    Commit out{title, std::nullopt};
    if (record.kind == CaptureHistoryKind::video) out.caption = caption;
    return out;
}

DetailEditor::DetailEditor(const CaptureHistoryRecord &record, SaveHandler onSave, QWidget *parent)
    : QWidget(parent), m_record(record), m_onSave(std::move(onSave)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new QLineEdit(this);
    m_title->setFrame(false);
    m_title->setFont(PaintKit::pixelFont(15, QFont::Bold));
    m_title->setPlaceholderText(QStringLiteral("Untitled"));
    m_title->setToolTip(QStringLiteral("Rename this capture"));
    m_title->setAccessibleName(QStringLiteral("Title"));
    m_title->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_format = new VaultBadge(VaultBadge::formatBadge(VaultKindStyle::formatLabel(record)), this);
    m_kind = new VaultBadge(VaultBadge::kindBadge(record.kind), this);
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_format);
    titleRow->addWidget(m_kind);
    titleRow->addSpacing(8);
    column->addLayout(titleRow);

    m_caption = new QPlainTextEdit(this);
    m_caption->setFixedHeight(56);
    m_caption->setFont(PaintKit::pixelFont(12));
    m_caption->setPlaceholderText(QStringLiteral("Add a description…"));
    m_caption->setAccessibleName(QStringLiteral("Caption"));
    // Tab moves on to the next control instead of typing a tab character into the caption.
    m_caption->setTabChangesFocus(true);
    column->addWidget(m_caption);

    m_dirtyRow = new QWidget(this);
    auto *dirty = new QHBoxLayout(m_dirtyRow);
    dirty->setContentsMargins(0, 0, 0, 0);
    dirty->setSpacing(8);
    dirty->addStretch(1);
    m_revert = new QPushButton(QStringLiteral("Revert"), m_dirtyRow);
    m_revert->setFlat(true);
    m_revert->setFont(PaintKit::pixelFont(11, QFont::Medium));
    m_revert->setCursor(Qt::PointingHandCursor);
    m_save = new QPushButton(QStringLiteral("Save"), m_dirtyRow);
    m_save->setFont(PaintKit::pixelFont(11, QFont::DemiBold));
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; "
                                         "border-radius: 11px; padding: 5px 12px; }")
                              .arg(Brand::accent().name()));
    dirty->addWidget(m_revert);
    dirty->addWidget(m_save);
    column->addWidget(m_dirtyRow);

    // textEdited fires only for the user's typing, while the caption's textChanged also fires when
    // code sets the text. refresh() can therefore run during the setPlainText() below, so the
    // fields and the button row must exist before these connections are made.
    connect(m_title, &QLineEdit::textEdited, this, &DetailEditor::refresh);
    connect(m_title, &QLineEdit::returnPressed, this, &DetailEditor::commit);
    connect(m_caption, &QPlainTextEdit::textChanged, this, &DetailEditor::refresh);
    connect(m_save, &QPushButton::clicked, this, &DetailEditor::commit);
    connect(m_revert, &QPushButton::clicked, this, &DetailEditor::revert);

    m_title->setText(record.title);
    m_caption->setPlainText(record.caption.value_or(QString()));
    refresh();
}

void DetailEditor::setRecord(const CaptureHistoryRecord &record) {
    const bool other = record.id != m_record.id;
    // m_record is replaced before the fields are filled, because setting the caption can trigger
    // refresh(), which must compare with the new record. The old one is kept to tell which fields
    // were edited.
    const CaptureHistoryRecord before = std::exchange(m_record, record);
    m_format->setContent(VaultBadge::formatBadge(VaultKindStyle::formatLabel(record)));
    m_kind->setContent(VaultBadge::kindBadge(record.kind));
    if (other) {
        // Unsaved edits of the previous capture are dropped.
        m_title->setText(record.title);
        m_caption->setPlainText(record.caption.value_or(QString()));
        clearFocus();
    } else {
        // The same capture changed underneath (text recognition retitled it,
        // another window saved a caption): a field the user has not touched
        // follows the stored text; one being edited keeps what was typed.
        if (m_title->text() == before.title && record.title != before.title) m_title->setText(record.title);
        const QString oldCaption = before.caption.value_or(QString());
        const QString newCaption = record.caption.value_or(QString());
        // With "a" stored and "a" in the field, a new "b" replaces it; a typed "ac" stays and
        // shows as unsaved against "b". An unchanged caption is not set again, as setPlainText()
        // would reset the cursor and the undo history.
        if (m_caption->toPlainText() == oldCaption && newCaption != oldCaption) m_caption->setPlainText(newCaption);
    }
    refresh();
}

bool DetailEditor::isDirty() const {
    return isDirty(m_record, m_title->text(), m_caption->toPlainText());
}

// Return in the title field also lands here, so a clean editor must not call the handler. The
// texts are copied out first, which keeps them intact if the handler calls setRecord().
void DetailEditor::commit() {
    const auto commit = commitFor(m_record, m_title->text(), m_caption->toPlainText());
    if (!commit) return;
    if (m_onSave) m_onSave(commit->title, commit->caption);
    clearFocus();
}

void DetailEditor::revert() {
    m_title->setText(m_record.title);
    m_caption->setPlainText(m_record.caption.value_or(QString()));
    clearFocus();
    // Setting the title from code emits no textEdited, so the button row has to be updated
    // explicitly.
    refresh();
}

void DetailEditor::clearFocus() {
    if (m_title->hasFocus()) m_title->clearFocus();
    if (m_caption->hasFocus()) m_caption->clearFocus();
}

// A hidden caption keeps its text, but isDirty() ignores it for anything other than a video, so it
// cannot bring up the Save row unseen.
void DetailEditor::refresh() {
    m_caption->setVisible(m_record.kind == CaptureHistoryKind::video);
    m_dirtyRow->setVisible(isDirty());
}
