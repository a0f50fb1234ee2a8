#pragma once

#include <app/models/film/cloud_clip.h>

#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppIconButton;
class CachedImageLoader;
class FilmClipsService;
class FilmPlaybackService;
class QLabel;

// One clip of a clip list: a 72 × 48 still (asked for the first time the row is painted, so that
// only rows on screen fetch one, through the window's image loader; a clip that is not ready, a
// missing address or a failed picture shows the placeholder), "Play " and the number, the
// details on one line, "Add to reel" (when offered) and then a play mark for a ready clip or its
// status in amber. Clicking a ready clip's row asks to open it.
class FilmClipRow : public QWidget {
    Q_OBJECT
public:
    struct Services {
        FilmPlaybackService* playback = nullptr;
        CachedImageLoader* images = nullptr;
        // Where "Add to reel" adds; none hides the button.
        FilmClipsService* reels = nullptr;
    };

    FilmClipRow(QList<CloudClip> clips, int index, Services services, QString mode, QWidget* parent = nullptr);

    const CloudClip& clip() const { return m_clips.at(m_index); }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    QLabel* statusLabel() const { return m_status; }
    AppIconButton* addToReelButton() const { return m_addToReel; }
    // Whether the still shows a picture (not the placeholder).
    bool showsPicture() const { return !m_picture.isNull(); }
    bool thumbnailAsked() const { return m_thumbAsked; }

signals:
    // A ready clip's row was clicked: open the player on the list at this row.
    void openRequested(const QList<CloudClip>& clips, int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static QCoro::Task<void> loadThumbnail(QPointer<FilmClipRow> self, FilmPlaybackService* playback,
                                           CachedImageLoader* images, CloudClip clip);

    QList<CloudClip> m_clips;
    int m_index;
    Services m_services;
    QString m_mode;
    QWidget* m_thumb = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_status = nullptr;
    AppIconButton* m_addToReel = nullptr;
    QImage m_picture;
    bool m_thumbAsked = false;
};
