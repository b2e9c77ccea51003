#pragma once

#include "capture/vault/CaptureHistoryKind.h"

#include <optional>

#include <QAbstractButton>
#include <QListView>
#include <QWidget>

class QLabel;
class QLineEdit;
class QStackedLayout;
class VaultBadge;
class VaultGrid;
class VaultHoverButton;

// The list view of the sidebar: Delete (or Backspace) asks to delete the
// selected capture, and only while the list has the focus.
class VaultListView : public QListView {
    Q_OBJECT

public:
    explicit VaultListView(QWidget *parent = nullptr);

Q_SIGNALS:
    void deleteRequested();
    // The viewport moved or changed size: other rows may be on screen now.
    void visibleRowsChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
};

// The vault's left column: the search block above the list of captures or
// the grid of cards, or an empty state when nothing passes the filter.
class VaultSidebar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 322;
    // The search field's block and its margins, above the captures.
    static constexpr int kSearchHeight = 32;
    static constexpr int kSearchMargin = 12;
    static constexpr int kListTop = kSearchHeight + 2 * kSearchMargin;

    explicit VaultSidebar(QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    VaultListView *listView() const { return m_list; }
    VaultGrid *gridView() const { return m_grid; }
    QWidget *emptyState() const { return m_empty; }
    QAbstractButton *clearSearchButton() const;
    VaultBadge *keyHint() const { return m_hint; }

    // Shows the list or the grid, or the empty state with the texts for
    // `searching`.
    // `kind`: the kind filter in force; an empty kind is named ("No Scroll
    // Snips yet"), since other captures may well be in the vault.
    void showEmpty(bool empty, bool searching, std::optional<CaptureHistoryKind> kind = std::nullopt);
    void setGridMode(bool grid);
    bool isGridMode() const { return m_gridMode; }
    // A line under the search while a long job runs; empty hides it.
    void setProgressText(const QString &text);

Q_SIGNALS:
    void searchTextChanged(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateSearchAccessories();

    QWidget *m_searchBlock;
    QLineEdit *m_search;
    VaultHoverButton *m_clearSearch;
    VaultBadge *m_hint;
    QLabel *m_progress;
    VaultListView *m_list;
    VaultGrid *m_grid;
    QWidget *m_empty;
    QLabel *m_emptySymbol;
    QLabel *m_emptyTitle;
    QLabel *m_emptyLine;
    QStackedLayout *m_stack;
    bool m_gridMode = false;
    bool m_showsEmpty = false;
};
