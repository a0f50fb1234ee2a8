#pragma once

#include <app/models/film/film_cut.h>

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppButton;
class AppIconButton;
class QLabel;

// The sheet that moves a cut's ends in half-second steps while the player above previews each
// step: "Trim · <name>", a Start and an End row (−0.5 s and +0.5 s buttons, "trim-start-minus",
// "trim-start-plus", "trim-end-minus", "trim-end-plus", and the time to the tenth), the working
// length, "Cancel" and "Save" ("trim-save"). Every step goes through trimRange (never shorter than
// 0.5 s, inside the film) and then calls its preview, also when the range did not move. Save is
// enabled exactly while a working end differs from the stored one in whole milliseconds, and
// writes the ends rounded to the millisecond. While saving every control is disabled; a save that
// fails keeps the sheet and its range and shows "Couldn't save: " and the error; a save that
// completes closes the sheet. Nothing is written before Save.
class TrimSheet : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(double startSec)> onPreviewStart;
        std::function<void(double startSec, double endSec)> onPreviewEnd;
        // Stores the range; fails with the error.
        std::function<QCoro::Task<void>(double startSec, double endSec)> onSave;
    };

    TrimSheet(FilmCut cut, int position, double durationSec, Callbacks callbacks, QWidget* parent = nullptr);

    double startSec() const { return m_start; }
    double endSec() const { return m_end; }
    bool isSaving() const { return m_saving; }

private:
    void nudgeStart(double delta);
    void nudgeEnd(double delta);
    QCoro::Task<void> save();
    void refresh();

    FilmCut m_cut;
    double m_durationSec;
    Callbacks m_callbacks;
    double m_start;
    double m_end;
    bool m_saving = false;

    QLabel* m_startValue = nullptr;
    QLabel* m_endValue = nullptr;
    QLabel* m_length = nullptr;
    QList<AppIconButton*> m_steps;
    AppButton* m_cancel = nullptr;
    AppButton* m_save = nullptr;
};

// Opens the trim sheet for the cut as a modal bottom sheet over the context's screen; completes
// when it closes.
QCoro::Task<void> showTrimSheet(QWidget* context, FilmCut cut, int position, double durationSec,
                                TrimSheet::Callbacks callbacks);
