/*
 * Builds a sheet whose rows follow a live list of tapes and turns a tap or a typed title into a
 * write. The constructor lays out the widgets and then subscribes; showTapes rebuilds the rows for
 * each list that arrives. addTo and createAndAdd each make a task yielding a tape id and hand it
 * to write, which awaits it and passes the outcome to film_sheet::settleWrite. They share m_busy:
 * both entry points return early on it, and refresh carries it over to the button and rows.
 */
#include "add_to_tape_sheet.h"

#include "film_sheet_support.h"

#include <app/services/cloud_error_text.h>
#include <app/services/film_tapes_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/view_task.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kPublishedTapeGreen = 0xFF4CAF50;

QString cutCount(qsizetype n)
{
    return QString::number(n) + (n == 1 ? u" cut"_s : u" cuts"_s);
}

} // namespace

AddToTapeSheet::AddToTapeSheet(QString teamId, QStringList cutIds, FilmTapesService& tapes, QWidget* parent)
    : QWidget(parent), m_teamId(std::move(teamId)), m_cutIds(std::move(cutIds)), m_tapes(tapes)
{
    setObjectName(u"add-to-tape-sheet"_s);
    const AppTheme& theme = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(12);
    // Counts m_cutIds because the parameter has been moved from by now; three ids give "Add 3 cuts
    // to a tape".
    auto* title = new QLabel(u"Add "_s + cutCount(m_cutIds.size()) + u" to a tape"_s, this);
    title->setObjectName(u"add-to-tape-title"_s);
    title->setFont(theme.text.titleMedium);
    column->addWidget(title);

    auto* newRow = new QHBoxLayout();
    m_title = new AppTextField(QString(), this);
    m_title->setObjectName(u"add-to-tape-title-field"_s);
    m_title->setHint(u"New tape title"_s);
    // The field stays enabled during a write, so Enter can still arrive then; the check keeps it
    // from starting a second one.
    connect(m_title, &AppTextField::submitted, this, [this] {
        if (!m_busy) {
            detachViewTask(this, createAndAdd(), u"Couldn't create the tape: "_s);
        }
    });
    newRow->addWidget(m_title, 1);
    m_create = new AppButton(u"New tape"_s, AppButton::Variant::filled, this);
    m_create->setObjectName(u"add-to-tape-new"_s);
    connect(m_create, &QAbstractButton::clicked, this, [this] {
        detachViewTask(this, createAndAdd(), u"Couldn't create the tape: "_s);
    });
    newRow->addWidget(m_create);
    column->addLayout(newRow);

    auto* existing = new QLabel(u"Or an existing tape"_s, this);
    existing->setFont(theme.text.labelLarge);
    column->addWidget(existing);
    m_list = new QWidget();
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_listLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_list);
    scroll->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Shows the empty state until the first list arrives. Subscribing comes last because showTapes
    // needs m_listLayout, and refresh needs m_create.
    showTapes({});
    m_tapesStream = m_tapes.allTapesStream(m_teamId, this, [this](const QList<FilmTape>& list) { showTapes(list); });
}

void AddToTapeSheet::showTapes(const QList<FilmTape>& tapes)
{
    // Deferred deletion keeps a row alive while one of its own signals may still be running. Until
    // the event loop deletes them, old rows stay in the layout, but m_rows no longer holds them,
    // so refresh skips them.
    for (QWidget* row : std::as_const(m_rows)) {
        row->deleteLater();
    }
    m_rows.clear();
    const AppTheme& theme = AppTheme::of(this);
    if (tapes.isEmpty()) {
        auto* none = new QLabel(u"No tapes yet."_s, m_list);
        none->setObjectName(u"add-to-tape-none"_s);
        m_listLayout->insertWidget(0, none);
        m_rows.append(none);
        return;
    }
    for (const FilmTape& tape : tapes) {
        const QString title = tape.title.trimmed().isEmpty() ? u"Untitled tape"_s : tape.title.trimmed();
        auto* row = new AppButton(title, AppButton::Variant::text, m_list);
        row->setObjectName(u"add-to-tape-row-"_s + tape.id);
        row->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->setLeadingIcon(MaterialIcons::icon(tape.published ? u"movie"_s : u"description"_s,
                                                tape.published ? QColor::fromRgb(kPublishedTapeGreen) : QColor(Qt::gray)));
        row->setToolTip(cutCount(tape.cutIds.size()) + u" · "_s + (tape.published ? u"published"_s : u"draft"_s));
        row->setAccessibleDescription(row->toolTip());
        // The click handler outlives this list, so it captures a copy of the id and not a
        // reference to the tape.
        const QString id = tape.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            detachViewTask(this, addTo(id), u"Couldn't add to the tape: "_s);
        });
        auto* subtitle = new QLabel(row->toolTip(), m_list);
        subtitle->setObjectName(u"add-to-tape-subtitle-"_s + tape.id);
        subtitle->setFont(theme.text.bodySmall);
        subtitle->setContentsMargins(44, 0, 0, 8);
        // The last layout item is the stretch, so count() - 1 inserts just before it: with only
        // the stretch present, the button goes to 0 and its subtitle to 1, which keeps each pair
        // together and in list order.
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        m_listLayout->insertWidget(m_listLayout->count() - 1, subtitle);
        m_rows.append(row);
        m_rows.append(subtitle);
    }
    // New rows start enabled; a list that arrives in the middle of a write must have them disabled
    // again.
    refresh();
}

QCoro::Task<void> AddToTapeSheet::addTo(QString tapeId)
{
    if (m_busy) {
        co_return;
    }
    FilmTapesService& tapes = m_tapes;
    const QStringList cutIds = m_cutIds;
    const QString failurePrefix = u"Couldn't add to the tape: "_s;
    // Wraps the add so that it yields the tape id, the result type write expects. The lambda
    // captures nothing and takes parameters, because those live in the coroutine frame while
    // captures would die with the temporary lambda at the end of this statement.
    QCoro::Task<QString> adding = [](FilmTapesService& service, QString id, QStringList cuts) -> QCoro::Task<QString> {
        co_await service.addCutsToTape(id, cuts);
        co_return id;
    }(tapes, tapeId, cutIds);
    co_await write(std::move(adding), failurePrefix);
}

QCoro::Task<void> AddToTapeSheet::createAndAdd()
{
    if (m_busy) {
        co_return;
    }
    const QString typed = m_title->text();
    // Only the blank test trims: "   " becomes "New tape", while " Week 3 " is passed on with its
    // spaces.
    const QString title = typed.trimmed().isEmpty() ? u"New tape"_s : typed;
    const QString failurePrefix = u"Couldn't create the tape: "_s;
    QCoro::Task<QString> creating = m_tapes.createTape(m_teamId, title, m_cutIds);
    co_await write(std::move(creating), failurePrefix);
}

QCoro::Task<void> AddToTapeSheet::write(QCoro::Task<QString> operation, QString failurePrefix)
{
    m_busy = true;
    refresh();
    // The sheet may be deleted while the write is awaited. After that, this coroutine reads its
    // own locals, and members are touched only in the callback, which is handed over together with
    // this guard.
    const QPointer<QWidget> self(this);
    // failureOf is given a task without a result, so the id comes back through this shared string.
    // If the operation throws, the assignment is never reached and the string stays empty.
    auto tapeId = std::make_shared<QString>();
    QCoro::Task<void> writing = [](QCoro::Task<QString> inner, std::shared_ptr<QString> answer) -> QCoro::Task<void> {
        *answer = co_await std::move(inner);
    }(std::move(operation), tapeId);
    const QString failure = co_await film_sheet::failureOf(std::move(writing));
    film_sheet::settleWrite(self, failure, *tapeId, failurePrefix, [this] {
        m_busy = false;
        refresh();
    });
}

void AddToTapeSheet::refresh()
{
    m_create->setEnabled(!m_busy);
    for (QWidget* row : std::as_const(m_rows)) {
        row->setEnabled(!m_busy);
    }
}

QCoro::Task<std::optional<QString>> showAddToTapeSheet(QWidget* context, QStringList cutIds, FilmTapesService& tapes,
                                                       QString teamId)
{
    auto* sheet = new BottomSheet(new AddToTapeSheet(std::move(teamId), std::move(cutIds), tapes));
    sheet->setObjectName(u"add-to-tape-bottom-sheet"_s);
    const QVariant result = co_await sheet->open(context);
    // An invalid variant means the sheet closed without a value, which is reported as none and not
    // as an empty id.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    co_return result.toString();
}
