#pragma once

#include "recording/panel/Binding.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <utility>
#include <vector>

// A small segmented picker: one-line labels in equal segments on a faint
// rounded track, the selected one filled with the brand colour. The value
// type lives in MiniSegmented<T>; this base draws, takes the clicks and
// carries the signal.
class MiniSegmentedBase : public QWidget {
    Q_OBJECT
public:
    int count() const { return int(m_labels.size()); }
    QString label(int index) const { return m_labels.value(index); }
    // The segment that shows the model's value; -1 when no option carries it.
    virtual int selectedIndex() const = 0;
    QRect segmentRect(int index) const;
    QColor brand() const { return m_brand; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // The user chose the segment; the binding was written.
    void chosen(int index);

protected:
    MiniSegmentedBase(QStringList labels, QColor brand, QWidget *parent);
    virtual void write(int index) = 0;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int segmentAt(const QPoint &pos) const;

    QStringList m_labels;
    QColor m_brand;
    int m_pressed = -1;
};

// The picker over values of T, compared with T's equality.
template <typename T>
class MiniSegmented final : public MiniSegmentedBase {
public:
    using Option = std::pair<QString, T>;

    MiniSegmented(std::vector<Option> options, Binding<T> selection, QColor brand, QWidget *parent = nullptr)
        : MiniSegmentedBase(labelsOf(options), brand, parent),
          m_options(std::move(options)),
          m_selection(std::move(selection)) {}

    int selectedIndex() const override {
        const T current = m_selection.get();
        for (size_t i = 0; i < m_options.size(); ++i) {
            if (m_options[i].second == current) return int(i);
        }
        return -1;
    }
    const T &value(int index) const { return m_options.at(size_t(index)).second; }

protected:
    void write(int index) override { m_selection.set(m_options.at(size_t(index)).second); }

private:
    static QStringList labelsOf(const std::vector<Option> &options) {
        QStringList labels;
        for (const Option &option : options) labels << option.first;
        return labels;
    }

    std::vector<Option> m_options;
    Binding<T> m_selection;
};
