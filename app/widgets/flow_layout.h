#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows, left to right, wrapping to a new row when the next item would not
// fit the width; rows are `verticalSpacing` apart, items in a row `horizontalSpacing` apart, and
// each row is aligned left or centred. Its height follows its width.
class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int horizontalSpacing = 0, int verticalSpacing = 0);
    ~FlowLayout() override;

    // Qt::AlignLeft (the default) or Qt::AlignHCenter.
    void setRowAlignment(Qt::Alignment alignment) { m_rowAlignment = alignment; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (or only measures when `apply` is false); answers the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_horizontalSpacing;
    int m_verticalSpacing;
    Qt::Alignment m_rowAlignment = Qt::AlignLeft;
};
