#pragma once

#include <app/models/film/annotation_stroke.h>

#include <QImage>
#include <QList>
#include <QWidget>

// A saved drawing shown over a playing video: it fills its parent (lay it over the video surface
// as a child of the video's layer), paints its strokes with the telestration painter and lets
// every mouse event through to what lies beneath. Its picture is painted once per change of
// strokes or size and then only copied, so the video's repaints under it stay cheap.
class AnnotationOverlay : public QWidget {
    Q_OBJECT
public:
    explicit AnnotationOverlay(QWidget* parent = nullptr);

    void setStrokes(const QList<AnnotationStroke>& strokes);
    const QList<AnnotationStroke>& strokes() const { return m_strokes; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QList<AnnotationStroke> m_strokes;
    QImage m_picture;
    bool m_pictureStale = true;
};
