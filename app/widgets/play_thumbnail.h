#pragma once

#include <app/models/field_mode.h>
#include <app/models/play.h>

#include <QImage>
#include <QPixmap>
#include <QWidget>

// A read-only miniature of a play that fills the space its parent gives it: a box in the field
// mode's background with a border 1 wide (ThumbnailPainter::boxBackground and boxBorder), and
// inside the border the play drawn by ThumbnailPainter. No gestures.
//
// Grids of plays repaint often and rebuild their cards on every change of the playbook, so the
// finished picture is cached as a pixmap, in the widget and in the application's pixmap cache,
// keyed by what the thumbnail draws (ThumbnailPainter::contentKey), the mode, the size, the device
// pixel ratio and the corner radius. A changed play therefore never shows a stale picture.
class PlayThumbnail : public QWidget {
    Q_OBJECT

public:
    explicit PlayThumbnail(Play play, FieldMode fieldMode = FieldMode::defaultMode, QWidget* parent = nullptr);

    void setPlay(Play play);
    const Play& play() const { return m_play; }
    void setFieldMode(FieldMode mode);
    FieldMode fieldMode() const { return m_fieldMode; }
    // Rounds the corners (the caller's choice); outside them the parent shows through.
    void setCornerRadius(double radius);

    QSize sizeHint() const override;

    // Whether the picture for the current play, mode and size is ready (the next paint is a blit).
    bool hasPicture() const;
    // Makes that picture now, from the cache when it is there, so that a grid can prepare the
    // thumbnails just outside the screen between frames instead of in the frame that shows them.
    void preparePicture();

    // The finished picture of a play at a logical size and device pixel ratio, from the
    // application's pixmap cache when it has been made before (contentKey is
    // ThumbnailPainter::contentKey of the play, which the caller keeps).
    static QPixmap cachedPicture(const Play& play, size_t contentKey, FieldMode mode, QSize size, qreal ratio,
                                 double cornerRadius);

    static QColor backgroundColor(FieldMode mode);
    // Paints the whole thumbnail (box, border and play) into `bounds`.
    static void paintThumbnail(QPainter& painter, const QRectF& bounds, const Play& play, FieldMode mode, double cornerRadius = 0.0);

    // The pixmap cache's key of a finished picture.
    static QString cacheKey(size_t contentKey, FieldMode mode, QSize pixelSize, qreal ratio, double cornerRadius);
    // The same for a picture of a logical size.
    static QString pictureKey(size_t contentKey, FieldMode mode, QSize size, qreal ratio, double cornerRadius);
    // The finished picture of a play at a logical size and device pixel ratio, drawn into an image
    // of its own (so any thread may make it).
    static QImage renderImage(const Play& play, FieldMode mode, QSize size, qreal ratio, double cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:

    Play m_play;
    FieldMode m_fieldMode;
    double m_cornerRadius = 0.0;
    size_t m_contentKey = 0;
    QPixmap m_pixmap;
    QString m_pixmapKey;
};
