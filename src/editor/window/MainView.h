#pragma once

#include "editor/window/EditorView.h"

#include <QPointer>
#include <QWidget>

class EditorHost;
class EditorSession;
struct EditorServices;

// The editor window's content: one EditorHost per hand-off while a session
// is open, nothing otherwise. A new hand-off (even of the same picture)
// builds a new host with a fresh document; the same hand-off keeps its
// document and only takes the Scroll Snip flag and record along.
class MainView : public QWidget {
    Q_OBJECT
public:
    MainView(EditorSession &session, EditorServices &services, EditorViewParts parts = {}, QWidget *parent = nullptr);
    ~MainView() override;

    EditorHost *host() const;

private:
    void sync();
    void retireHost();

    EditorSession &m_session;
    EditorServices &m_services;
    EditorViewParts m_parts;
    QPointer<EditorHost> m_host;
};
