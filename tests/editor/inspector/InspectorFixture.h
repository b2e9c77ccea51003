#pragma once

#include "testing/EditorFixture.h"

#include "editor/model/EditorModel.h"

#include <QApplication>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

// A document over a private settings file, with helpers that put it in the
// states the style controls react to.
class InspectorFixture {
public:
    InspectorFixture()
        : m_settings(std::make_unique<QSettings>(m_dir.filePath("Quibra.conf"), QSettings::IniFormat)),
          m_log(std::make_unique<LogCapture>()) {}

    QSettings &settings() { return *m_settings; }

    // Stores remembered tool styles as the settings file would hold them.
    void storeToolStyles(const QByteArray &json) { m_settings->setValue(ToolStyleStore::kKey, json); }
    QByteArray storedToolStyles() const { return m_settings->value(ToolStyleStore::kKey).toByteArray(); }

    EditorModel &model() {
        if (!m_model) {
            QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(QColor(240, 242, 246));
            QPainter p(&image);
            p.fillRect(QRect(0, 0, 800, 60), QColor(52, 58, 72));
            p.fillRect(QRect(100, 200, 300, 120), QColor(30, 120, 200));
            p.end();
            m_model = std::make_unique<EditorModel>(image, std::nullopt, ToolStyleStore(*m_settings));
        }
        return *m_model;
    }

    // Draws an annotation of `kind` with `style` and selects it as the canvas
    // does with the select tool: the live style becomes the annotation's.
    QUuid addSelected(AnnotationKind kind, const ToolStyle &style = ToolStyle{}) {
        EditorModel &m = model();
        Annotation a = Annotation::make(kind, {120, 140}, {360, 260}, style);
        if (kind == AnnotationKind::text) a.text = QStringLiteral("Quarterly report");
        if (kind == AnnotationKind::pen || kind == AnnotationKind::highlighter)
            a.points = {{120, 140}, {200, 180}, {360, 260}};
        m.annotationList().add(a);
        const QUuid id = m.annotations().last().id;
        m.setTool(EditorTool::select);
        m.annotationList().setSelectedID(id);
        m.syncStyleFromSelection();
        return id;
    }

    Annotation annotation(const QUuid &id) const {
        for (const Annotation &a : m_model->annotations()) {
            if (a.id == id) return a;
        }
        return {};
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<EditorModel> m_model;
};

// A dark backdrop behind a grabbed widget, like the canvas mat's edge or the
// window chrome it stands on.
inline QImage onBackdrop(QWidget *w, const QColor &backdrop, int margin = 16) {
    const QPixmap shot = w->grab();
    QImage out(shot.width() + 2 * margin, shot.height() + 2 * margin, QImage::Format_ARGB32_Premultiplied);
    out.fill(backdrop);
    QPainter p(&out);
    p.drawPixmap(margin, margin, shot);
    return out;
}
