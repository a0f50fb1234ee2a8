#pragma once

#include <app/render/football_field_painter.h>

#include <QPixmap>
#include <QPointer>
#include <QWidget>

// The field under the canvas: a box in the field mode's background with its border inside the
// bounds, the painted field (FootballFieldPainter) filling the area inside the border, and a child
// view (the canvas' element layer) laid over that same area.
//
// The field is painted once per size and setting into a cached pixmap, so that repaints of the
// element layer above it cost one blit.
class FootballField : public QWidget {
    Q_OBJECT

public:
    explicit FootballField(QWidget* parent = nullptr);

    // Places `child` over the field inside the border; the field takes ownership. A previous child
    // is deleted.
    void setChild(QWidget* child);
    QWidget* child() const { return m_child; }

    void setFieldMode(FieldMode mode);
    void setShowLineOfScrimmage(bool show);
    // Absent for a flag play.
    void setFieldLevel(std::optional<FieldLevel> level);
    void setEndZoneEnabled(bool enabled);
    const FootballFieldPainter& fieldPainter() const { return m_painter; }

    // The area inside the border, where the field and the child lie.
    QRect fieldRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void settingsChanged();

    FootballFieldPainter m_painter;
    QPointer<QWidget> m_child;
    QPixmap m_cache;
};
