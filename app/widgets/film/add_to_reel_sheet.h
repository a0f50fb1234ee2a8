#pragma once

#include <app/models/film/playlist.h>
#include <app/models/film/playlist_item.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppButton;
class FilmClipsService;
class QLabel;
class QVBoxLayout;

// The sheet that puts one clip into a reel of the team: "Add to reel", "New reel…", a divider,
// then the team's reels of the mode, newest first ("No reels yet — create one above." while
// there are none), each with its clip count. Tapping a reel adds the clip (a clip already in it
// leaves it unchanged); "New reel…" asks for a name ("Cancel", "Create") and adds the clip to a
// new reel ("Untitled reel" when the name is empty). While a write runs the sheet is busy; a
// success closes it with the reel's name ("reel" for a new reel without a name), a failure keeps
// it open with "Couldn't add to the reel: " and the error.
class AddToReelSheet : public QWidget {
    Q_OBJECT
public:
    AddToReelSheet(PlaylistItem item, QString mode, QString teamId, FilmClipsService& reels, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }
    // The flows the rows start, awaited by tests.
    QCoro::Task<void> addTo(QString playlistId, QString name);
    // `name` as the new-reel dialog answered it.
    QCoro::Task<void> createAndAdd(QString name);

    static constexpr char16_t kFailurePrefix[] = u"Couldn't add to the reel: ";

private:
    void showReels(const QList<Playlist>& reels);
    QCoro::Task<void> askAndCreate();
    QCoro::Task<void> write(QCoro::Task<void> operation, QString name);
    void refresh();

    PlaylistItem m_item;
    QString m_mode;
    QString m_teamId;
    FilmClipsService& m_reels;
    bool m_busy = false;
    FilmSubscription m_reelsStream;
    AppButton* m_newReel = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QWidget*> m_rows;
};

// Opens the sheet as a modal bottom sheet over `context`; when a clip was added, shows
// "Added to " and the reel's name on the context.
QCoro::Task<void> showAddToPlaylistSheet(QWidget* context, PlaylistItem item, QString mode, QString teamId,
                                         FilmClipsService& reels);
