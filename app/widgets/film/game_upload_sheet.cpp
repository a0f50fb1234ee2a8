/*
 * Lets the user pick a video file for a game and hands it to the upload queue. Pressing the row
 * starts a coroutine that waits in turn for the picker, the file's size and time, and the queue;
 * the resulting job goes to a callback, which stores it and finishes the sheet. The sheet, the
 * host and the queue may each disappear during a wait, so they are reached through guarded
 * pointers that are checked again afterwards.
 */
#include "game_upload_sheet.h"

#include <app/providers/film_trim_host.h>
#include <app/providers/provider_registry.h>
#include <app/services/cloud_error_text.h>
#include <app/services/film_upload_manager.h>
#include <app/services/local_media_io.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_card.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/transient_message_host.h>
#include <app/widgets/view_task.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Starts from the label's own font and changes only size and weight. At opacity 1.0 the palette is
// left alone, so the label keeps following the inherited text colour; below that it gets a fixed,
// faded one.
QLabel* uploadSheetLabel(const QString& text, int pixelSize, bool bold, qreal opacity, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    if (opacity < 1.0) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText,
                         AppTheme::withOpacity(AppTheme::of(parent).colors.onSurface, opacity));
        label->setPalette(palette);
    }
    return label;
}

} // namespace

GameUploadSheet::GameUploadSheet(Game game, QString teamId, FilmTrimHost* host, FilmUploadManager* manager,
                                 OnStarted onStarted, QWidget* parent)
    : QWidget(parent), m_game(std::move(game)), m_teamId(std::move(teamId)), m_host(host), m_manager(manager),
      m_onStarted(std::move(onStarted))
{
    setObjectName(u"game-upload-sheet"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(12);
    column->addWidget(uploadSheetLabel(u"Upload film for "_s + m_game.title(), 20, true, 1.0, this));
    column->addWidget(uploadSheetLabel(u"The whole game becomes one film. Uploads resume where they left off if "
                                       u"the app closes or the connection drops."_s,
                                       14, false, 0.7, this));

    m_spinner = new CircularProgressIndicator(32, 3.0, this);
    m_spinner->setObjectName(u"upload-busy"_s);
    m_spinner->hide();
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_pickRow = new AppCard(AppCard::Variant::filled, this);
    m_pickRow->setObjectName(u"upload-pick-file"_s);
    m_pickRow->setClickable(true);
    auto* row = new QHBoxLayout(m_pickRow);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(16);
    auto* icon = new QLabel(m_pickRow);
    icon->setPixmap(MaterialIcons::pixmap(u"folder_open"_s, AppTheme::of(this).colors.primary, 24, devicePixelRatioF()));
    row->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(uploadSheetLabel(u"Choose a video file"_s, 15, true, 1.0, m_pickRow));
    texts->addWidget(uploadSheetLabel(u"Uploads straight from the file — no copy. Resumes if you quit."_s, 13, false,
                                      0.7, m_pickRow));
    row->addLayout(texts, 1);
    column->addWidget(m_pickRow);
    connect(m_pickRow, &AppCard::clicked, this, [this] {
        // pickLocal sets the busy flag before its first wait, so a second press finds it set and
        // can't open another picker.
        if (!m_busy) {
            detachViewTask(this, pickLocal(), u"Couldn't start the upload: "_s);
        }
    });
}

// Exactly one of the spinner and the row is shown at a time, so the row can't be pressed while a
// pick is under way.
void GameUploadSheet::setBusy(bool busy)
{
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_pickRow->setVisible(!busy);
}

// Catches everything itself: its failures are shown on the sheet.
QCoro::Task<void> GameUploadSheet::pickLocal()
{
    // These locals live in the coroutine's frame and stay valid when the sheet is destroyed during
    // a wait. After each co_await, members may be touched only once self has been checked.
    QPointer<GameUploadSheet> self(this);
    QPointer<FilmUploadManager> manager = m_manager;
    QPointer<FilmTrimHost> host = m_host;
    const Game game = m_game;
    const QString teamId = m_teamId;
    setBusy(true);
    try {
        // Thrown rather than shown directly, so that this case takes the same path through the
        // catch below, which also clears the busy state.
        if (!host || !manager) {
            throw std::runtime_error("The upload queue isn't available.");
        }
        const std::optional<ImportedVideo> picked = co_await host->pickVideo();
        // No file means the picker was cancelled: the row comes back and no message is shown.
        if (!picked) {
            if (self) {
                setBusy(false);
            }
            co_return;
        }
        const FileFacts facts = co_await sourceFileStats(picked->path);
        // An empty file is refused along with an unreadable one; a single byte is enough to pass.
        if (facts.sizeBytes < 1) {
            throw std::runtime_error("Couldn't read that file.");
        }
        // Checked a second time because the queue may have gone during the two waits. The host
        // isn't needed any more.
        if (!manager) {
            throw std::runtime_error("The upload queue isn't available.");
        }
        FilmUploadManager::GameUpload upload;
        upload.bookmark = picked->bookmark;
        // Takes what follows the last slash: "/films/week1.mp4" gives "week1.mp4".
        upload.fileName = picked->path.section(u'/', -1);
        upload.filePath = picked->path;
        upload.gameId = game.id;
        upload.gameTitle = game.title();
        upload.modifiedMs = facts.modifiedMs;
        upload.sizeBytes = facts.sizeBytes;
        upload.teamId = teamId;
        // Reached even when the sheet has been dismissed in the meantime: the file is still
        // queued, and only the callback is skipped. On success the busy state is left on, since
        // the callback closes the sheet.
        const UploadJob job = co_await manager->enqueueGameUpload(upload);
        if (self && m_onStarted) {
            m_onStarted(job);
        }
    } catch (const std::exception& error) {
        if (self) {
            setBusy(false);
            TransientMessageHost::showFor(this, u"Couldn't start the upload: "_s + cloud_error_text::messageOf(error));
        }
    } catch (...) {
        // Takes whatever isn't derived from std::exception and so has no message to show.
        if (self) {
            setBusy(false);
            TransientMessageHost::showFor(this, u"Couldn't start the upload: unknown error"_s);
        }
    }
}

QCoro::Task<std::optional<UploadJob>> showGameUploadSheet(QWidget* context, Game game, QString teamId)
{
    // Shared by this coroutine and the callback, so the slot exists for as long as either of them
    // needs it.
    auto started = std::make_shared<std::optional<UploadJob>>();
    // Created before its content, because the content's callback needs a pointer to the sheet it
    // finishes.
    auto* sheet = new BottomSheet();
    sheet->setObjectName(u"game-upload-sheet-route"_s);
    QPointer<BottomSheet> sheetGuard(sheet);
    auto* content = new GameUploadSheet(
        std::move(game), std::move(teamId), ProviderRegistry::lookup<FilmTrimHost>(context),
        ProviderRegistry::lookup<FilmUploadManager>(context),
        [started, sheetGuard](const UploadJob& job) {
            *started = job;
            if (sheetGuard) {
                sheetGuard->finish(true);
            }
        });
    sheet->setContent(content);
    co_await sheet->open(context);
    // The answer is the stored job, not the value the sheet finished with; it is empty if the
    // callback never ran.
    co_return *started;
}
