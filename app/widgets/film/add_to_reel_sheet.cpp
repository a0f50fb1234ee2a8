/*
 * Lists a team's reels and adds one clip to the reel the user picks or to a new one. The playlist
 * stream calls showReels, which rebuilds the rows on every update. A row leads to addTo, the "New
 * reel" button to askAndCreate and then createAndAdd, and both paths end in write(). write() holds
 * m_busy during the operation, and refresh() disables the controls accordingly.
 * showAddToPlaylistSheet wraps it all in a bottom sheet and reports the result on the calling
 * widget.
 */
#include "add_to_reel_sheet.h"

#include "film_sheet_support.h"

#include <app/models/film/clip_list.h>
#include <app/services/film_clips_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/view_task.h>

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AddToReelSheet::AddToReelSheet(PlaylistItem item, QString mode, QString teamId, FilmClipsService& reels, QWidget* parent)
    : QWidget(parent), m_item(std::move(item)), m_mode(std::move(mode)), m_teamId(std::move(teamId)), m_reels(reels)
{
    setObjectName(u"add-to-reel-sheet"_s);
    const AppTheme& theme = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(8);
    auto* heading = new QLabel(u"Add to reel"_s, this);
    heading->setObjectName(u"add-to-reel-title"_s);
    heading->setFont(theme.text.titleMedium);
    column->addWidget(heading);

    m_newReel = new AppButton(u"New reel\u2026"_s, AppButton::Variant::text, this);
    m_newReel->setObjectName(u"add-to-reel-new"_s);
    m_newReel->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_newReel->setLeadingIcon(MaterialIcons::icon(u"add"_s, palette().color(QPalette::WindowText)));
    connect(m_newReel, &QAbstractButton::clicked, this, [this] {
        detachViewTask(this, askAndCreate(), QString::fromUtf16(kFailurePrefix));
    });
    column->addWidget(m_newReel);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);

    auto* list = new QWidget();
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch keeps the rows at the top. It has to stay the last item, as showReels inserts
    // its rows just before it.
    m_listLayout->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // Shows the text for an empty list until the stream delivers the reels.
    showReels({});
    m_reelsStream = m_reels.playlistsStream(m_teamId, m_mode, this, [this](const QList<Playlist>& found) { showReels(found); });
}

void AddToReelSheet::showReels(const QList<Playlist>& reels)
{
    // The rows are deleted on a later turn, so that one whose click is still being handled is not
    // destroyed under its own signal. Until then they stay in the layout; m_rows is cleared at
    // once so that refresh() no longer touches them.
    for (QWidget* row : std::as_const(m_rows)) {
        row->deleteLater();
    }
    m_rows.clear();
    QWidget* list = m_listLayout->parentWidget();
    if (reels.isEmpty()) {
        auto* none = new QLabel(u"No reels yet \u2014 create one above."_s, list);
        none->setObjectName(u"add-to-reel-none"_s);
        m_listLayout->insertWidget(0, none);
        m_rows.append(none);
        return;
    }
    const AppTheme& theme = AppTheme::of(this);
    for (const Playlist& reel : reels) {
        auto* row = new AppButton(reel.name, AppButton::Variant::text, list);
        row->setObjectName(u"add-to-reel-row-"_s + reel.id);
        row->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->setLeadingIcon(MaterialIcons::icon(u"playlist_play"_s, palette().color(QPalette::WindowText)));
        // Copied for the click handler, which runs long after `reel`, a reference into the
        // caller's list, has ceased to be valid.
        const QString id = reel.id;
        const QString name = reel.name;
        connect(row, &QAbstractButton::clicked, this, [this, id, name] {
            detachViewTask(this, addTo(id, name), QString::fromUtf16(kFailurePrefix));
        });
        auto* count = new QLabel(clipCountText(reel.items.size()), list);
        count->setObjectName(u"add-to-reel-count-"_s + reel.id);
        count->setFont(theme.text.bodySmall);
        count->setContentsMargins(44, 0, 0, 8);
        // count() - 1 is the place of the stretch. With only the stretch present the row goes to 0
        // and its clip count to 1, and the stretch moves to 2.
        m_listLayout->insertWidget(m_listLayout->count() - 1, row);
        m_listLayout->insertWidget(m_listLayout->count() - 1, count);
        m_rows.append(row);
        m_rows.append(count);
    }
    // New buttons start out enabled. The stream can deliver a list while a write is running, and
    // without this the fresh rows could be clicked during it.
    refresh();
}

QCoro::Task<void> AddToReelSheet::addTo(QString playlistId, QString name)
{
    if (m_busy) {
        co_return;
    }
    // A QCoro task starts running when it is called, so the clip is already being added here,
    // before write() takes over. The busy check therefore has to come first.
    QCoro::Task<void> adding = m_reels.addClipToPlaylist(m_teamId, playlistId, m_item);
    co_await write(std::move(adding), name);
}

QCoro::Task<void> AddToReelSheet::askAndCreate()
{
    if (m_busy) {
        co_return;
    }
    auto* dialog = new AppDialog(u"New reel"_s);
    dialog->setObjectName(u"new-reel-dialog"_s);
    auto* field = new AppTextField();
    field->setObjectName(u"new-reel-name"_s);
    field->setHint(u"Reel name"_s);
    dialog->setContent(field);
    dialog->setCancelText(u"Cancel"_s);
    dialog->setActionText(u"Create"_s);
    // Reads the field for the dialog's answer. An empty name is still a valid QVariant, so it
    // differs from a dialog that gives no answer.
    dialog->setResultProvider([field] { return QVariant(field->text().trimmed()); });
    const QPointer<AddToReelSheet> self(this);
    const QVariant answer = co_await dialog->open(this);
    // The sheet may have been destroyed while the dialog was open, so `self` is tested before any
    // member is used.
    if (!self || !answer.isValid()) {
        co_return;
    }
    const QString name = answer.toString();
    co_await self->createAndAdd(name);
}

QCoro::Task<void> AddToReelSheet::createAndAdd(QString name)
{
    // Checked again, although askAndCreate did so, because another write may have begun while the
    // name was being asked for.
    if (m_busy) {
        co_return;
    }
    const QString trimmed = name.trimmed();
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine's frame, whereas captures would vanish with the temporary lambda at the end
    // of this statement. The service is passed by reference and must outlive the operation. The
    // clip is added second, since it needs the new reel's id.
    QCoro::Task<void> creating = [](FilmClipsService& reels, QString teamId, QString reelName, QString mode,
                                    PlaylistItem item) -> QCoro::Task<void> {
        const QString playlistId = co_await reels.createPlaylist(teamId, reelName, mode);
        co_await reels.addClipToPlaylist(teamId, playlistId, item);
    }(m_reels, m_teamId, trimmed, m_mode, m_item);
    const QString shownName = trimmed.isEmpty() ? u"reel"_s : trimmed;
    co_await write(std::move(creating), shownName);
}

QCoro::Task<void> AddToReelSheet::write(QCoro::Task<void> operation, QString name)
{
    // Set before the wait, so that addTo, askAndCreate and createAndAdd turn away further requests
    // until the operation has settled.
    m_busy = true;
    refresh();
    const QPointer<QWidget> self(this);
    const QString failure = co_await film_sheet::failureOf(std::move(operation));
    // `self` becomes null when the sheet is destroyed during the wait. The callback reaches the
    // members through `this` and so may run only while the sheet exists.
    film_sheet::settleWrite(self, failure, name, QString::fromUtf16(kFailurePrefix), [this] {
        m_busy = false;
        refresh();
    });
}

void AddToReelSheet::refresh()
{
    m_newReel->setEnabled(!m_busy);
    // m_rows also holds the clip counts and the text for an empty list, so these are greyed
    // together with the buttons.
    for (QWidget* row : std::as_const(m_rows)) {
        row->setEnabled(!m_busy);
    }
}

QCoro::Task<void> showAddToPlaylistSheet(QWidget* context, PlaylistItem item, QString mode, QString teamId,
                                         FilmClipsService& reels)
{
    // The calling widget can disappear while the sheet is open; the message is then dropped.
    const QPointer<QWidget> caller(context);
    auto* sheet = new BottomSheet(new AddToReelSheet(std::move(item), std::move(mode), std::move(teamId), reels));
    sheet->setObjectName(u"add-to-reel-bottom-sheet"_s);
    const QVariant result = co_await sheet->open(context);
    // The sheet's result is the text to show: "Red zone" gives "Added to Red zone". An invalid
    // result shows nothing.
    if (result.isValid() && caller) {
        TransientMessageHost::showFor(caller, u"Added to "_s + result.toString());
    }
}
