#pragma once

#include "capture/vault/CaptureHistoryNaming.h"
#include "capture/vault/CaptureHistoryRecord.h"

#include <QObject>
#include <QUuid>

class CaptureRecordEdits;
class CaptureRecordList;
class UserNotifier;
class VaultSettings;

// The recognized text on the vault's records: queues a pass for each new or
// unrecognized capture while the setting is on, applies the text and the
// names the passes find (never over the user's own), and Copy Text. The
// passes themselves run in CaptureHistoryNaming. Main thread only.
class CaptureHistoryText : public QObject {
    Q_OBJECT
public:
    CaptureHistoryText(CaptureRecordList &list, const CaptureRecordEdits &edits, const VaultSettings &settings,
                       UserNotifier *notifier, QObject *parent = nullptr);

    CaptureHistoryNaming &naming() { return m_naming; }
    const CaptureHistoryNaming &naming() const { return m_naming; }

    // Queues the pass of a record just added, when the setting is on and it
    // has no text yet.
    // `ownWindows`: see CaptureHistoryNaming::recognize.
    void recognizeNew(const CaptureHistoryRecord &record, const QList<QRect> &ownWindows = {});
    // Queues a pass for every record without recognized text (also done by
    // itself when the setting is switched on).
    void backfill();
    // The record's recognized text to the clipboard, recognizing it first
    // (whatever the setting) when it never was; a notice either way.
    void copyText(const CaptureHistoryRecord &record);

private:
    void settingChanged();
    void applyRecognized(const QUuid &id, const CaptureHistoryNaming::Recognition &result);
    void applyRefined(const QUuid &id, const TitleGenerator::Naming &naming);
    void putOnClipboard(const QString &text);

    CaptureRecordList &m_list;
    const CaptureRecordEdits &m_edits;
    const VaultSettings &m_settings;
    UserNotifier *m_notifier;
    CaptureHistoryNaming m_naming;
};
