#pragma once

#include <QWidget>

class EditorModel;

// One group of style controls (a section of the style bar or of the
// inspector). It is built for one shape of the document's state and brings
// its values up to date in refresh(), with the controls' signals blocked, so
// showing a value never writes it.
class StylePart : public QWidget {
    Q_OBJECT
public:
    StylePart(EditorModel &model, QWidget *parent) : QWidget(parent), m_model(model) {}
    virtual void refresh() {}

protected:
    EditorModel &m_model;
};
