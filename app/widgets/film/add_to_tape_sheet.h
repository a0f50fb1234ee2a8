#pragma once

#include <app/models/film/film_tape.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppButton;
class AppTextField;
class FilmTapesService;
class QLabel;
class QVBoxLayout;

// The sheet that puts cuts on a teaching tape: "Add 3 cuts to a tape", a title field with
// "New tape" (a blank title makes "New tape"), then "Or an existing tape" and the film team's
// tapes, newest update first ("No tapes yet." while there are none). Tapping a tape appends the
// cuts to it; "New tape" creates a draft holding them. While a write runs the sheet is busy (the
// button and the rows disabled); success closes the sheet with the tape's id, a failure keeps it
// open with "Couldn't add to the tape: " or "Couldn't create the tape: " and the error. A write
// still lands when the sheet is dismissed meanwhile; the caller then receives none.
class AddToTapeSheet : public QWidget {
    Q_OBJECT
public:
    AddToTapeSheet(QString teamId, QStringList cutIds, FilmTapesService& tapes, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }

private:
    void showTapes(const QList<FilmTape>& tapes);
    QCoro::Task<void> addTo(QString tapeId);
    QCoro::Task<void> createAndAdd();
    QCoro::Task<void> write(QCoro::Task<QString> operation, QString failurePrefix);
    void refresh();

    QString m_teamId;
    QStringList m_cutIds;
    FilmTapesService& m_tapes;
    bool m_busy = false;
    FilmSubscription m_tapesStream;

    AppTextField* m_title = nullptr;
    AppButton* m_create = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QList<QWidget*> m_rows;
};

// Opens the add-to-tape sheet as a modal bottom sheet; completes with the id of the tape that
// received the cuts, or none when the user dismissed it.
QCoro::Task<std::optional<QString>> showAddToTapeSheet(QWidget* context, QStringList cutIds, FilmTapesService& tapes,
                                                       QString teamId);
