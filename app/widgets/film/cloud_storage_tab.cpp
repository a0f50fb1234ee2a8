/*
 * Lays out a scrolling column for a storage controller and keeps it in step with that controller.
 * The controller is made first because the labels, the list and the recovery button are set up
 * from it. Its signals carry no data here: the slots read the ledger, count and list state back
 * from it. Menu requests travel the other way, as tasks started on the controller, which puts its
 * questions through the dialogs object handed to it as prompts.
 */
#include "cloud_storage_tab.h"

#include <app/controllers/film/cloud_storage_model.h>
#include <app/services/film_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/circular_progress_indicator.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/film/cloud_storage_dialogs.h>
#include <app/widgets/film/cloud_storage_list.h>
#include <app/widgets/film/film_storage_bar.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStorageListBottomSpace = 88;
constexpr int kStorageTabPadX = 16;

// Changes one role in a copy of the label's own palette, so its other colors stay as they are.
void setStorageTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

CloudStorageTab::CloudStorageTab(FilmService& film, TeamService& teams, QString teamId, Options options,
                                 QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"CloudStorageTab"_s);
    m_controller = new CloudStorageController({&film.games(), &film.watch(), &teams}, std::move(teamId),
                                              std::move(options), this);
    // Only the storage menu hangs under a widget; for other prompts the null answer leaves the
    // prompt's own point in use. The button is made further down, which works because the lambda
    // reads m_menuButton when it is called, not now.
    m_dialogs = std::make_unique<CloudStorageDialogs>(this, [this](const CommandMenuPrompt& prompt) -> QWidget* {
        return prompt.kind == QLatin1StringView(CloudStoragePrompts::kStorageMenu) ? m_menuButton : nullptr;
    });
    m_controller->setPrompts(m_dialogs.get());
    bindScreenMessages(this, m_controller);

    const AppTheme& theme = AppTheme::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"storage-scroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the viewport's width, so the rows shorten their texts to fit and no
    // sideways scrolling is needed.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_scroll);

    auto* column = new QWidget();
    column->setObjectName(u"storage-column"_s);
    auto* lines = new QVBoxLayout(column);
    lines->setContentsMargins(0, 0, 0, kStorageListBottomSpace);
    lines->setSpacing(0);

    m_bar = new FilmStorageBar(column);
    lines->addWidget(m_bar);

    auto* countRow = new QHBoxLayout();
    countRow->setContentsMargins(kStorageTabPadX, 0, 8, 0);
    m_count = new QLabel(m_controller->assetCountText(), column);
    m_count->setObjectName(u"storage-asset-count"_s);
    m_count->setFont(theme.text.bodySmall);
    countRow->addWidget(m_count, 1);
    m_menuButton = new AppIconButton(u"more_vert"_s, u"More"_s, column);
    m_menuButton->setObjectName(u"storage-menu"_s);
    m_menuButton->setVisible(m_controller->offersRecovery());
    connect(m_menuButton, &QAbstractButton::clicked, this,
            [this] { m_controller->detach(m_controller->openStorageMenu(), QString()); });
    countRow->addWidget(m_menuButton);
    if (!m_controller->offersRecovery()) {
        // The row keeps the height the button would give it.
        m_count->setMinimumHeight(m_menuButton->sizeHint().height());
    }
    lines->addLayout(countRow);

    m_message = new QLabel(column);
    m_message->setObjectName(u"storage-message"_s);
    m_message->setWordWrap(true);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setContentsMargins(kStorageTabPadX, 24, kStorageTabPadX, 24);
    lines->addWidget(m_message);
    m_progress = new CircularProgressIndicator(32, 3.0, column);
    m_progress->setObjectName(u"storage-progress"_s);
    lines->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_rows = new CloudStorageList(m_controller->rows(), column);
    lines->addWidget(m_rows);
    // Takes up the spare height when the content is shorter than the viewport, which keeps the
    // lines at the top.
    lines->addStretch(1);
    m_scroll->setWidget(column);

    connect(m_controller, &CloudStorageController::ledgerChanged, this,
            [this] { m_bar->setLedger(m_controller->ledger()); });
    connect(m_controller, &CloudStorageController::listStateChanged, this, &CloudStorageTab::onListState);
    connect(m_rows, &CloudStorageList::menuRequested, this, &CloudStorageTab::onMenuRequested);
    connect(m_rows, &CloudStorageList::currentRowMoved, this, [this](const QRect& rect) {
        // The rectangle is in the list's coordinates, while the scroll area counts from the top of
        // the column, with the bar and count row above the list. The margin of a whole row height
        // around the center shows the row itself (32 px each way) and 32 px beyond it.
        const QPoint center = m_rows->mapTo(m_scroll->widget(), rect.center());
        m_scroll->ensureVisible(center.x(), center.y(), 0, rect.height());
    });
    // Whatever the controller reached before the connections above has sent no signal to the tab,
    // so the first state is fetched by hand.
    m_bar->setLedger(m_controller->ledger());
    applyTextColors();
    onListState();
}

void CloudStorageTab::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The dimmed texts follow the theme the tab is shown in (the film room's dark one).
    if (event->type() == QEvent::PaletteChange) {
        // The new palettes are set on the labels, not on the tab, so this does not bring the tab
        // another palette change.
        applyTextColors();
    }
}

void CloudStorageTab::applyTextColors()
{
    const QColor text = AppTheme::of(this).colors.onSurface;
    setStorageTextColor(m_count, AppTheme::withOpacity(text, 0.6));
    setStorageTextColor(m_message, AppTheme::withOpacity(text, 0.7));
}

// Defined here because the header only declares CloudStorageDialogs, and the unique_ptr needs the
// complete type to delete it.
CloudStorageTab::~CloudStorageTab() = default;

// Shows one of progress, rows or message for the loading, ready, failed and empty states. The
// message's text is set in each of them, but a loading or ready list hides the label, so the
// "nothing" wording is seen only when the list is empty.
void CloudStorageTab::onListState()
{
    using State = CloudStorageController::ListState;
    const State state = m_controller->listState();
    m_count->setText(m_controller->assetCountText());
    m_progress->setVisible(state == State::loading);
    m_rows->setVisible(state == State::ready);
    m_message->setVisible(state == State::failed || state == State::empty);
    m_message->setText(state == State::failed ? u"Couldn't load cloud storage."_s
                                              : u"Nothing in the cloud yet. Upload a game to start."_s);
}

// Needs no case for the button: the list has already turned it into a global point at the button's
// lower left corner.
void CloudStorageTab::onMenuRequested(const QString& videoId, QPoint globalAt, bool /*fromButton*/)
{
    m_controller->detach(m_controller->openRowMenu(videoId, globalAt), QString());
}
