#pragma once

#include <app/models/film/cloud_clip.h>
#include <app/widgets/film/film_clip_row.h>

#include <QList>
#include <QScrollArea>
#include <QString>

class QVBoxLayout;

// A scrolling list of clip rows (FilmClipRow), one per clip, separated by thin dividers, with room
// below the last row for a floating button. The rows are made again only when something a row
// shows changes (another clip, status, number, unit, tags, game details) or "Add to reel" comes or
// goes, so a list that streams the same clips keeps its rows and their stills.
class FilmClipList : public QScrollArea {
    Q_OBJECT
public:
    explicit FilmClipList(QWidget* parent = nullptr);

    // `services.reels` set offers "Add to reel" on every row.
    void setClips(const QList<CloudClip>& clips, const FilmClipRow::Services& services, const QString& mode);
    const QList<FilmClipRow*>& rows() const { return m_rows; }

signals:
    // A ready clip's row was clicked.
    void openRequested(const QList<CloudClip>& clips, int index);

private:
    QWidget* m_column = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QList<FilmClipRow*> m_rows;
    QList<CloudClip> m_shown;
    bool m_reelsShown = false;
    QString m_mode;
};
