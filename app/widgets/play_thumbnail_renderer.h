#pragma once

#include <app/models/field_mode.h>
#include <app/models/play.h>

#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>

#include <memory>

class QThreadPool;

// Makes the pictures of play thumbnails for item views off the GUI thread, so that painting a
// screenful of cards never waits for a diagram to be drawn: picture() answers a finished picture
// at once (from the application's pixmap cache, which PlayThumbnail shares, so a thumbnail painted
// anywhere before is there already) or a null pixmap, and then draws the missing one on its
// worker thread and emits pictureReady() when it can be painted.
//
// Threads: one worker thread of its own ("PlayThumbnails"), started on the first request and
// stopped with this object; it only paints into an image it owns. Work is bounded by what is
// asked: only what a view paints is requested, and forgetPending() drops the requests not started
// yet (a view calls it when it scrolls, so that the cards scrolled away are not drawn). The
// finished pictures live in the pixmap cache, whose size limit bounds them.
class PlayThumbnailRenderer : public QObject {
    Q_OBJECT
public:
    explicit PlayThumbnailRenderer(QObject* parent = nullptr);
    ~PlayThumbnailRenderer() override;

    // The picture of `play` (whose ThumbnailPainter::contentKey is `contentKey`) at a logical size,
    // device pixel ratio and corner radius, as PlayThumbnail::cachedPicture makes it; a null pixmap
    // while it is being drawn.
    QPixmap picture(const Play& play, size_t contentKey, FieldMode mode, QSize size, qreal ratio, double cornerRadius);
    // Drops the requests that have not started.
    void forgetPending();
    // How many pictures are being drawn or wait to be.
    qsizetype pendingCount() const { return m_pending.size(); }

signals:
    void pictureReady();

private:
    void finished(const QString& key, const QImage& image, quint64 generation);

    std::unique_ptr<QThreadPool> m_pool;
    QSet<QString> m_pending;
    quint64 m_generation = 0;
};
