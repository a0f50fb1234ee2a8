/*
 * Lets the user move the two ends of a cut in fixed steps and store the result. The constructor
 * copies the cut's ends into m_start and m_end; the step buttons change only this working pair,
 * through trimRange, then refresh the texts and call a preview. m_cut keeps the ends it came with,
 * so refresh() can tell whether there is anything to save. save() rounds the pair with
 * storedTrimRange, waits for the owner's write and hands the outcome to settleWrite. m_saving
 * locks the controls during that wait.
 */
#include "trim_sheet.h"

#include "film_sheet_support.h"

#include <app/models/film/cut_planning.h>
#include <app/models/film/trim_sheet_texts.h>
#include <app/services/cloud_error_text.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/view_task.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr double kTrimStepSec = 0.5;

} // namespace

// m_start and m_end are read from m_cut, not from the parameter, which has been moved from by
// then. This relies on m_cut being declared before them in the class.
TrimSheet::TrimSheet(FilmCut cut, int position, double durationSec, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_cut(std::move(cut))
    , m_durationSec(durationSec)
    , m_callbacks(std::move(callbacks))
    , m_start(m_cut.startSec)
    , m_end(m_cut.endSec)
{
    setObjectName(u"trim-sheet"_s);
    const AppTheme& theme = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(8);
    auto* title = new QLabel(u"Trim · "_s + m_cut.displayName(position), this);
    title->setObjectName(u"trim-title"_s);
    title->setFont(theme.text.titleMedium);
    column->addWidget(title);
    auto* hint = new QLabel(u"Each tap previews in the player above."_s, this);
    hint->setFont(theme.text.bodySmall);
    column->addWidget(hint);

    auto* grid = new QGridLayout();
    grid->setColumnStretch(0, 1);
    // Creates one step button and also records it in m_steps, which is how refresh() reaches all
    // four to disable them during a save. A button made without this helper would stay clickable.
    const auto stepButton = [this](const QString& icon, const QString& tooltip, const QString& key, auto onClick) {
        auto* button = new AppIconButton(icon, tooltip, this);
        button->setObjectName(key);
        connect(button, &QAbstractButton::clicked, this, onClick);
        m_steps.append(button);
        return button;
    };
    QFont valueFont = theme.text.titleMedium;
    // Roboto draws its figures tabular by default, so the values do not jump between steps.
    m_startValue = new QLabel(this);
    m_startValue->setObjectName(u"trim-start-value"_s);
    m_startValue->setFont(valueFont);
    m_endValue = new QLabel(this);
    m_endValue->setObjectName(u"trim-end-value"_s);
    m_endValue->setFont(valueFont);
    grid->addWidget(new QLabel(u"Start"_s, this), 0, 0);
    grid->addWidget(stepButton(u"remove"_s, u"−0.5 s"_s, u"trim-start-minus"_s, [this] { nudgeStart(-kTrimStepSec); }), 0, 1);
    grid->addWidget(m_startValue, 0, 2, Qt::AlignCenter);
    grid->addWidget(stepButton(u"add"_s, u"+0.5 s"_s, u"trim-start-plus"_s, [this] { nudgeStart(kTrimStepSec); }), 0, 3);
    grid->addWidget(new QLabel(u"End"_s, this), 1, 0);
    grid->addWidget(stepButton(u"remove"_s, u"−0.5 s"_s, u"trim-end-minus"_s, [this] { nudgeEnd(-kTrimStepSec); }), 1, 1);
    grid->addWidget(m_endValue, 1, 2, Qt::AlignCenter);
    grid->addWidget(stepButton(u"add"_s, u"+0.5 s"_s, u"trim-end-plus"_s, [this] { nudgeEnd(kTrimStepSec); }), 1, 3);
    // The fixed minimum keeps the plus buttons from shifting when a time's text gets longer or
    // shorter.
    grid->setColumnMinimumWidth(2, 96);
    column->addLayout(grid);

    auto* bottom = new QHBoxLayout();
    m_length = new QLabel(this);
    m_length->setObjectName(u"trim-length"_s);
    bottom->addWidget(m_length);
    bottom->addStretch(1);
    m_cancel = new AppButton(u"Cancel"_s, AppButton::Variant::text, this);
    m_cancel->setObjectName(u"trim-cancel"_s);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { film_sheet::close(this); });
    bottom->addWidget(m_cancel);
    m_save = new AppButton(u"Save"_s, AppButton::Variant::filled, this);
    m_save->setObjectName(u"trim-save"_s);
    connect(m_save, &QAbstractButton::clicked, this, [this] { detachViewTask(this, save(), u"Couldn't save: "_s); });
    bottom->addWidget(m_save);
    column->addLayout(bottom);
    refresh();
}

void TrimSheet::nudgeStart(double delta)
{
    // The step starts from the working ends, not the stored ones, so taps add up: from a stored
    // start of 10.0, two taps on minus ask for 9.5 and then 9.0.
    FilmCut current = m_cut;
    current.startSec = m_start;
    current.endSec = m_end;
    const TimeSpan range = trimRange(current, m_durationSec, delta, 0.0);
    // Both ends are taken from the result, so whatever range trimRange settles on is kept as a
    // pair.
    m_start = range.start;
    m_end = range.end;
    // The texts and the Save button are brought up to date before the owner's preview runs.
    refresh();
    if (m_callbacks.onPreviewStart) {
        m_callbacks.onPreviewStart(m_start);
    }
}

void TrimSheet::nudgeEnd(double delta)
{
    FilmCut current = m_cut;
    current.startSec = m_start;
    current.endSec = m_end;
    // Same path as nudgeStart with the step on the other end. The preview gets both ends here,
    // whereas nudgeStart passes only the start.
    const TimeSpan range = trimRange(current, m_durationSec, 0.0, delta);
    m_start = range.start;
    m_end = range.end;
    refresh();
    if (m_callbacks.onPreviewEnd) {
        m_callbacks.onPreviewEnd(m_start, m_end);
    }
}

QCoro::Task<void> TrimSheet::save()
{
    // A second call during a running save ends here, as does one with no onSave to call; the
    // latter leaves the sheet open and unchanged.
    if (m_saving || !m_callbacks.onSave) {
        co_return;
    }
    // Set before the first wait, so the steps, Cancel and Save are already disabled when control
    // returns to the event loop.
    m_saving = true;
    refresh();
    const TimeSpan stored = storedTrimRange(m_start, m_end);
    // The sheet may be destroyed during the wait, and this pointer then becomes null. The function
    // passed to settleWrite uses the plain this, so it may run only while self is still set.
    const QPointer<QWidget> self(this);
    const QString failure = co_await film_sheet::failureOf(m_callbacks.onSave(stored.start, stored.end));
    film_sheet::settleWrite(self, failure, {}, u"Couldn't save: "_s, [this] {
        m_saving = false;
        refresh();
    });
}

void TrimSheet::refresh()
{
    m_startValue->setText(trimTimeText(m_start));
    m_endValue->setText(trimTimeText(m_end));
    m_length->setText(trimLengthText(m_start, m_end));
    // as_const keeps the loop from detaching the list, which would copy it if it were shared.
    for (AppIconButton* step : std::as_const(m_steps)) {
        step->setEnabled(!m_saving);
    }
    m_cancel->setEnabled(!m_saving);
    // The comparison is with the cut as it was opened, so stepping away and back to the same ends
    // disables Save again.
    m_save->setEnabled(!m_saving && trimRangeDiffers(m_start, m_end, m_cut));
}

// The cut and callbacks are taken by value because a coroutine can outlive its caller's arguments;
// they are then moved into the sheet.
QCoro::Task<void> showTrimSheet(QWidget* context, FilmCut cut, int position, double durationSec,
                                TrimSheet::Callbacks callbacks)
{
    auto* sheet = new BottomSheet(new TrimSheet(std::move(cut), position, durationSec, std::move(callbacks)));
    sheet->setObjectName(u"trim-bottom-sheet"_s);
    co_await sheet->open(context);
}
