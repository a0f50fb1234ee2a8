#include "play_thumbnail_renderer.h"

#include <app/widgets/play_thumbnail.h>

#include <QImage>
#include <QPixmapCache>
#include <QThread>
#include <QThreadPool>

using namespace Qt::StringLiterals;

PlayThumbnailRenderer::PlayThumbnailRenderer(QObject* parent) : QObject(parent), m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setObjectName(u"PlayThumbnails"_s);
    m_pool->setMaxThreadCount(1);
}

PlayThumbnailRenderer::~PlayThumbnailRenderer()
{
    // The worker only paints into its own image; what it is drawing now is waited for, the rest
    // dropped. Its answer, queued to this object, is then dropped with it.
    m_pool->clear();
    m_pool->waitForDone();
}

QPixmap PlayThumbnailRenderer::picture(const Play& play, size_t contentKey, FieldMode mode, QSize size, qreal ratio,
                                       double cornerRadius)
{
    if (size.isEmpty()) {
        return {};
    }
    const QString key = PlayThumbnail::pictureKey(contentKey, mode, size, ratio, cornerRadius);
    QPixmap found;
    if (QPixmapCache::find(key, &found)) {
        return found;
    }
    if (m_pending.contains(key)) {
        return {};
    }
    m_pending.insert(key);
    // The worker's answer is queued to this object, which outlives the worker (its destructor
    // waits for it) and drops answers that arrive after it is gone.
    PlayThumbnailRenderer* owner = this;
    const quint64 generation = m_generation;
    m_pool->start([owner, key, play, mode, size, ratio, cornerRadius, generation] {
        QThread::currentThread()->setObjectName(u"PlayThumbnails"_s);
        const QImage image = PlayThumbnail::renderImage(play, mode, size, ratio, cornerRadius);
        QMetaObject::invokeMethod(
            owner, [owner, key, image, generation] { owner->finished(key, image, generation); }, Qt::QueuedConnection);
    });
    return {};
}

void PlayThumbnailRenderer::forgetPending()
{
    m_pool->clear();
    m_pending.clear();
    ++m_generation;
}

void PlayThumbnailRenderer::finished(const QString& key, const QImage& image, quint64 generation)
{
    if (generation == m_generation) {
        m_pending.remove(key);
    }
    QPixmapCache::insert(key, QPixmap::fromImage(image));
    emit pictureReady();
}
