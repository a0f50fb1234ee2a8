/*
 * Shows a live list of films in a three-page stack: progress, empty text and rows. The constructor
 * builds the pages and then subscribes; from then on showFilms replaces the rows, refills the map
 * shared with the caller and picks the page. A tapped row closes the sheet with just an id, which
 * the caller looks up in that map.
 */
#include "cloud_film_picker.h"

#include <app/models/film/film_add_texts.h>
#include <app/models/film/film_status_rgb.h>
#include <app/services/film_games_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/film/film_sheet_support.h>

#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CloudFilmPicker::CloudFilmPicker(FilmGamesService& games, QString teamId, QHash<QString, QString> memberNames,
                                 std::shared_ptr<QHash<QString, FilmVideo>> shown, QWidget* parent)
    : QWidget(parent), m_memberNames(std::move(memberNames)), m_shown(std::move(shown))
{
    setObjectName(u"cloud-film-picker"_s);
    const AppTheme& theme = AppTheme::dark();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 4, 16, 16);
    auto* heading = new QLabel(u"Film in the cloud"_s, this);
    heading->setFont(theme.text.titleMedium);
    heading->setContentsMargins(8, 0, 8, 8);
    column->addWidget(heading);

    // The order of the addWidget calls matters: progress is 0, the empty text 1 and the list 2.
    // The stack starts on the first page added, so progress shows until a list arrives, and
    // showFilms selects the list by its index.
    m_pages = new QStackedWidget(this);
    auto* loading = new QWidget(m_pages);
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch();
    auto* spinner = new CircularProgressIndicator(36, 3.5, loading);
    spinner->setObjectName(u"cloud-film-picker-progress"_s);
    loadingLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingLayout->addStretch();
    m_pages->addWidget(loading);
    m_empty = new QLabel(u"No game film in the cloud yet."_s, m_pages);
    m_empty->setObjectName(u"cloud-film-picker-empty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_pages->addWidget(m_empty);
    auto* scroll = new QScrollArea(m_pages);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget();
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_listLayout->addStretch(1);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_pages->addWidget(scroll);
    column->addWidget(m_pages, 1);

    // Subscribed last, since showFilms uses the pages, the list layout and m_shown. The service
    // itself is not kept, only the subscription.
    m_stream = games.cloudGameAssetsStream(std::move(teamId), this,
                                           [this](const QList<FilmVideo>& films) { showFilms(films); });
}

void CloudFilmPicker::showFilms(const QList<FilmVideo>& films)
{
    // Removes everything but the trailing stretch. takeAt hands over the layout item without
    // deleting its widget, so both are deleted here; the stretch must stay last for the inserts
    // below.
    while (m_listLayout->count() > 1) {
        QLayoutItem* item = m_listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Cleared before the empty check too, so the caller's map holds exactly the films of the
    // latest list and none that has left it.
    m_shown->clear();
    if (films.isEmpty()) {
        m_pages->setCurrentWidget(m_empty);
        return;
    }
    const AppTheme& theme = AppTheme::dark();
    for (const FilmVideo& film : films) {
        m_shown->insert(film.id, film);
        // Readiness changes only the icon and its colour; the row is connected and enabled either
        // way.
        const bool ready = film.status == FilmVideoStatus::ready;
        auto* row = new AppButton(film_add_texts::filmName(film), AppButton::Variant::text, m_list);
        row->setObjectName(u"cloud-asset-"_s + film.id);
        row->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->setLeadingIcon(MaterialIcons::icon(ready ? u"movie"_s : u"hourglass_empty"_s,
                                                QColor::fromRgb(ready ? film_status_rgb::kGreen : film_status_rgb::kAmber)),
                            22);
        const QString line = film_add_texts::cloudFilmLine(film, m_memberNames);
        row->setAccessibleDescription(line);
        // The handler outlives the list passed in, so it keeps its own copy of the id.
        const QString id = film.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { film_sheet::close(this, id); });
        auto* detail = new QLabel(line, m_list);
        detail->setObjectName(u"cloud-asset-line-"_s + film.id);
        detail->setFont(theme.text.bodySmall);
        detail->setContentsMargins(48, 0, 8, 8);
        // Inserting before the stretch keeps the order: for two films the button and detail line
        // of the first take 0 and 1, those of the second 2 and 3.
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        m_listLayout->insertWidget(m_listLayout->count() - 1, detail);
    }
    m_pages->setCurrentIndex(2);
}
