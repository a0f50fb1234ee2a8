#pragma once

#include <QStringList>
#include <QWidget>

// A row of mutually exclusive segments in one outlined pill. The selected segment is filled with
// the primary colour and white text; the others are transparent with the text colour. Left and
// Right (and Home and End) move the selection when it has focus.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(QWidget* parent = nullptr);

    // Each segment: a label and an optional Material icon name.
    void addSegment(const QString& label, const QString& iconName = {});
    void setSegments(const QStringList& labels);
    int count() const { return static_cast<int>(m_segments.size()); }
    QString segmentLabel(int index) const;

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Emitted when the user or the program changes the selection.
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Segment {
        QString label;
        QString iconName;
    };
    QRectF segmentRect(int index) const;
    int segmentAt(const QPointF& pos) const;

    QList<Segment> m_segments;
    int m_current = -1;
    int m_hovered = -1;
};
