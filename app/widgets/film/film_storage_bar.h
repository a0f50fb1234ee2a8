#pragma once

#include <app/models/film/cloud_storage_listing.h>
#include <app/models/film/film_storage_ledger.h>
#include <app/services/film_subscription.h>

#include <QString>
#include <QWidget>

#include <optional>

class FilmWatchService;

// The team's video storage bar (film room games tab, top of the cloud storage tab). A row with a
// cloud icon (crossed out when full), "Cloud storage" and the summary ("3.5h of 20h used") in
// bold, white, or in the state colour when full; under it a 6 px bar with corners of radius 4,
// filled to the used fraction in the state colour (green, amber from 80 %, red when full) on a
// faint white track; and when full or running low a small line in the state colour. Its look is
// cloud_storage::barLook.
//
// It keeps no state of its own and shows nothing until it has a ledger: feed it with setLedger,
// or let it follow a team's ledger with follow() (a live subscription held until it is destroyed
// or follows another team).
class FilmStorageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 6;
    static constexpr qreal kBarRadius = 4.0;

    explicit FilmStorageBar(QWidget* parent = nullptr);
    // A bar that follows the team's ledger from the start (follow()).
    FilmStorageBar(FilmWatchService& watch, const QString& teamId, QWidget* parent = nullptr);
    ~FilmStorageBar() override;

    // Subscribes to the team's storage ledger (FilmWatchService::storageLedgerStream); a stream
    // failure is logged and leaves the bar as it was.
    void follow(FilmWatchService& watch, const QString& teamId);
    // None hides the bar.
    void setLedger(const std::optional<FilmStorageLedger>& ledger);
    // What it shows; none while it has no ledger.
    const std::optional<cloud_storage::BarLook>& look() const { return m_look; }

    // Where the bar's track lies.
    QRect trackRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<cloud_storage::BarLook> m_look;
    FilmSubscription m_subscription;
};
