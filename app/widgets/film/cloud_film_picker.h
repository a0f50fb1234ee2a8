#pragma once

#include <app/models/film/film_video.h>
#include <app/services/film_subscription.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class FilmGamesService;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

// The sheet "Film in the cloud": the team's game films, live, newest first, one row per film
// ("cloud-asset-" + id: a status icon, the name, and who uploaded it, when, how long, its status
// and its games). A progress indicator shows until the first list (and after a stream failure),
// "No game film in the cloud yet." for none. Tapping a row closes the sheet with the film's id;
// films that are not ready can be chosen too.
class CloudFilmPicker : public QWidget {
    Q_OBJECT
public:
    // `shown` receives every film listed, so that the caller finds the one chosen.
    CloudFilmPicker(FilmGamesService& games, QString teamId, QHash<QString, QString> memberNames,
                    std::shared_ptr<QHash<QString, FilmVideo>> shown, QWidget* parent = nullptr);

private:
    void showFilms(const QList<FilmVideo>& films);

    QHash<QString, QString> m_memberNames;
    std::shared_ptr<QHash<QString, FilmVideo>> m_shown;
    FilmSubscription m_stream;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};
