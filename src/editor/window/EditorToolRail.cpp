/*
 * Builds the scrolling column of tool buttons and keeps it in step with the model. A click only
 * changes the model; the model's toolChanged and selectionChanged signals then lead to sync(),
 * which repaints the button states. A tool picked by keyboard therefore shows on the rail just as
 * a clicked one does.
 */
#include "editor/window/EditorToolRail.h"

#include "editor/model/EditorModel.h"
#include "editor/window/EditorLayout.h"
#include "editor/window/EditorUI.h"
#include "editor/window/ToolRailButton.h"
#include "editor/window/ToolRailScrollHint.h"

#include <QFrame>
#include <QResizeEvent>
#include <QVBoxLayout>

EditorToolRail::EditorToolRail(EditorModel &model, QWidget *parent) : QScrollArea(parent), m_model(model) {
    setFixedWidth(EditorLayout::kToolRailWidth);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column grows to the viewport's height, so the stretch at its end takes the spare room
    // and the buttons stay at the top.
    setWidgetResizable(true);
    auto *column = new QWidget;
    column->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(2);
    for (EditorTool tool : EditorTools::allCases()) {
        auto *button = new ToolRailButton(EditorTools::icon(tool), EditorTools::label(tool), column);
        button->setToolTip(tip(tool));
        connect(button, &QAbstractButton::clicked, this, [this, tool] { m_model.setTool(tool); });
        layout->addWidget(button, 0, Qt::AlignHCenter);
        m_buttons.insert(tool, button);
    }
    // The layout's own spacing of 2 comes on top of this 3, which leaves 5 pixels before the
    // separator.
    layout->addSpacing(5 - 2);
    auto *separator = new QFrame(column);
    separator->setFixedSize(26, 1);
    separator->setStyleSheet(QStringLiteral("background: rgba(255,255,255,20);"));
    layout->addWidget(separator, 0, Qt::AlignHCenter);
    layout->addSpacing(5 - 2);
    m_delete = new ToolRailButton(QStringLiteral("trash"), QStringLiteral("Delete"), column);
    m_delete->setToolTip(QStringLiteral("Delete selection (Backspace)"));
    connect(m_delete, &QAbstractButton::clicked, this, [this] { m_model.annotationList().deleteSelected(); });
    layout->addWidget(m_delete, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setWidget(column);
    // The rail sits on the window's chrome colour, not the theme's.
    QPalette chrome = palette();
    chrome.setColor(QPalette::Window, EditorUI::chrome());
    chrome.setColor(QPalette::Base, EditorUI::chrome());
    // Each of the three fills its own background, so each needs the palette.
    for (QWidget *w : {static_cast<QWidget *>(this), viewport(), column}) {
        w->setPalette(chrome);
        w->setAutoFillBackground(true);
    }

    m_moreAbove = new ToolRailScrollHint(*this, ToolRailScrollHint::End::top);
    m_moreBelow = new ToolRailScrollHint(*this, ToolRailScrollHint::End::bottom);

    connect(&model, &EditorModel::toolChanged, this, &EditorToolRail::sync);
    connect(&model.annotationList(), &AnnotationList::selectionChanged, this, &EditorToolRail::sync);
    // The signals report only later changes, so the first state is set here, once the buttons
    // exist.
    sync();
}

QString EditorToolRail::tip(EditorTool tool) {
    return EditorTools::label(tool) + QStringLiteral("  (") + EditorTools::shortcut(tool).toUpper() + QLatin1Char(')');
}

void EditorToolRail::resizeEvent(QResizeEvent *event) {
    // The base class goes first so that the scroll area has taken its new size when the hints
    // sync.
    QScrollArea::resizeEvent(event);
    m_moreAbove->sync();
    m_moreBelow->sync();
}

void EditorToolRail::sync() {
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) it.value()->setCurrent(it.key() == m_model.tool());
    const bool selected = m_model.selectedID().has_value();
    m_delete->setEnabled(selected);
    m_delete->setLabelColor(selected ? QColor::fromRgbF(1.0f, 0.42f, 0.4f) : EditorUI::white(0.22));
}
