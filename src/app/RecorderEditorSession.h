#pragma once

#include "editor/window/EditorSession.h"

class RecorderState;

// The editor session as the recorder's hand-off fields hold it.
class RecorderEditorSession : public EditorSession {
    Q_OBJECT
public:
    explicit RecorderEditorSession(RecorderState &recorder, QObject *parent = nullptr);

    bool isEditorOpen() const override;
    Handoff handoff() const override;
    void setEditorOpen(bool open) override;
    void setShouldClose(std::function<bool()> hook) override;
    bool hasShouldClose() const override;
    void closeEditorWindow() override;

private:
    RecorderState &m_recorder;
};
