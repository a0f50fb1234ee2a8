#include "recently_deleted_screen.h"

#include <app/models/recently_deleted.h>
#include <app/navigation/navigator.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/rebuilding_view.h>
#include <app/widgets/transient_message_host.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cstdio>
#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTrashListPadding = 16;
constexpr int kTrashCardGap = 12;
constexpr int kTrashTypeIconSize = 28;
constexpr int kTrashEmptyIconSize = 80;

const DeletedItem* trashEntry(const QList<DeletedItem>& trash, const QString& entryId)
{
    for (const DeletedItem& entry : trash) {
        if (entry.id == entryId) {
            return &entry;
        }
    }
    return nullptr;
}

QLabel* trashLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

} // namespace

RecentlyDeletedScreen::RecentlyDeletedScreen(platform::Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock)
{
    setObjectName(u"RecentlyDeletedScreen"_s);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new AppTopBar(u"Recently Deleted"_s, this);
    m_emptyAll = new AppButton(u"Empty All"_s, AppButton::Variant::text);
    m_emptyAll->setObjectName(u"trashEmptyAll"_s);
    m_emptyAll->setIconName(u"delete_forever"_s);
    m_emptyAll->setDestructive(true);
    m_emptyAll->hide();
    connect(m_emptyAll, &QAbstractButton::clicked, this, [this] { (void)showEmptyTrashDialog(); });
    m_topBar->addAction(m_emptyAll);
    column->addWidget(m_topBar);

    m_body = new RebuildingView(this);
    m_body->setObjectName(u"trashBody"_s);
    column->addWidget(m_body, 1);
    refresh();
}

RecentlyDeletedScreen::~RecentlyDeletedScreen() = default;

QWidget* RecentlyDeletedScreen::body() const
{
    return m_body->content();
}

bool RecentlyDeletedScreen::showsEmptyState() const
{
    const QWidget* content = m_body->content();
    return content != nullptr && content->objectName() == u"trashEmptyState"_s;
}

void RecentlyDeletedScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
    const Navigator* navigator = Navigator::of(this);
    m_topBar->setBackVisible(navigator != nullptr && navigator->canPop());
}

void RecentlyDeletedScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Labels take their colours when built: a new theme rebuilds them.
    if (event->type() == QEvent::PaletteChange && m_attached) {
        refresh();
    }
}

void RecentlyDeletedScreen::attach()
{
    if (m_attached) {
        return;
    }
    m_attached = true;
    m_store = ProviderRegistry::lookup<PlayProvider>(this);
    m_modes = ProviderRegistry::lookup<AppModeProvider>(this);
    if (m_store) {
        connect(m_store, &PlayProvider::libraryChanged, this, &RecentlyDeletedScreen::refresh);
    }
    if (m_modes) {
        connect(m_modes, &AppModeProvider::changed, this, &RecentlyDeletedScreen::refresh);
    }
    refresh();
}

void RecentlyDeletedScreen::refresh()
{
    m_mode = m_modes ? m_modes->mode() : AppMode::flag;
    const bool empty = !m_store || m_store->deletedItems(m_mode).isEmpty();
    m_emptyAll->setVisible(!empty);
    m_body->setContent(empty ? buildEmptyState() : buildList());
}

QWidget* RecentlyDeletedScreen::buildEmptyState()
{
    const AppTheme& theme = AppTheme::of(this);
    auto* page = new QWidget();
    page->setObjectName(u"trashEmptyState"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    auto* icon = new QLabel(page);
    icon->setPixmap(MaterialIcons::pixmap(u"delete_outline"_s, theme.colors.outline, kTrashEmptyIconSize,
                                          devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(16);
    QLabel* heading = trashLabel(u"No recently deleted items"_s, theme.text.titleLarge, theme.colors.onSurfaceVariant, page);
    heading->setObjectName(u"trashEmptyTitle"_s);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    QLabel* note = trashLabel(u"Deleted plays, folders, formations,\nand defenses will appear here"_s, theme.text.bodyMedium,
                              theme.colors.onSurfaceVariant, page);
    note->setObjectName(u"trashEmptyNote"_s);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addStretch(1);
    return page;
}

QWidget* RecentlyDeletedScreen::buildList()
{
    const AppTheme& theme = AppTheme::of(this);
    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"trashList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cards = new QWidget();
    cards->setObjectName(u"trashCards"_s);
    auto* column = new QVBoxLayout(cards);
    column->setContentsMargins(kTrashListPadding, kTrashListPadding, kTrashListPadding, kTrashListPadding);
    column->setSpacing(kTrashCardGap);

    QFont titleFont = theme.text.titleMedium;
    titleFont.setBold(true);
    const QColor urgent = QColor::fromRgba(recently_deleted::kUrgentColor);
    const QList<recently_deleted::Row> rows =
        recently_deleted::rows(m_store->deletedItems(m_mode), LocalDateTime::now(m_clock));
    for (const recently_deleted::Row& row : rows) {
        auto* card = new AppCard(AppCard::Variant::elevated, cards);
        card->setObjectName(u"trashCard_"_s + row.entryId);
        auto* line = new QHBoxLayout(card);
        line->setContentsMargins(16, 12, 8, 12);
        line->setSpacing(16);

        auto* icon = new QLabel(card);
        icon->setObjectName(u"trashTypeIcon"_s);
        icon->setPixmap(MaterialIcons::pixmap(row.look.iconName, row.look.color, kTrashTypeIconSize, devicePixelRatioF()));
        icon->setFixedSize(kTrashTypeIconSize, kTrashTypeIconSize);
        line->addWidget(icon);

        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        QLabel* title = trashLabel(row.title, titleFont, theme.colors.onSurface, card);
        title->setObjectName(u"trashTitle"_s);
        title->setMinimumWidth(1);
        QLabel* subtitle =
            trashLabel(row.subtitle, theme.text.bodySmall, row.urgent ? urgent : theme.colors.onSurfaceVariant, card);
        subtitle->setObjectName(u"trashSubtitle"_s);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        line->addLayout(texts, 1);

        auto* restoreButton = new AppIconButton(u"restore"_s, u"Restore"_s, card);
        restoreButton->setObjectName(u"trashRestore"_s);
        restoreButton->setIconColor(QColor::fromRgba(recently_deleted::kRestoreColor));
        connect(restoreButton, &QAbstractButton::clicked, this, [this, id = row.entryId] { (void)restore(id); });
        line->addWidget(restoreButton);

        auto* deleteButton = new AppIconButton(u"delete_forever"_s, u"Delete Permanently"_s, card);
        deleteButton->setObjectName(u"trashDelete"_s);
        deleteButton->setIconColor(theme.colors.error);
        connect(deleteButton, &QAbstractButton::clicked, this,
                [this, id = row.entryId] { (void)showPermanentDeleteDialog(id); });
        line->addWidget(deleteButton);

        column->addWidget(card);
    }
    column->addStretch(1);
    scroll->setWidget(cards);
    return scroll;
}

QCoro::Task<void> RecentlyDeletedScreen::restore(QString entryId)
{
    if (!m_store) {
        co_return;
    }
    const DeletedItem* entry = trashEntry(m_store->deletedItems(m_mode), entryId);
    if (entry == nullptr) {
        co_return;
    }
    const QString name = entry->displayName();
    QPointer<RecentlyDeletedScreen> self(this);
    try {
        const recently_deleted::RestoreOutcome outcome = co_await m_store->restoreDeletedItem(m_mode, entryId);
        if (!self) {
            co_return;
        }
        switch (outcome) {
        case recently_deleted::RestoreOutcome::restored:
            TransientMessageHost::showFor(this, recently_deleted::restoredMessage(name));
            break;
        case recently_deleted::RestoreOutcome::nothingToRestore:
            TransientMessageHost::showFor(this, recently_deleted::nothingToRestoreMessage(name));
            break;
        case recently_deleted::RestoreOutcome::notFound:
            break;
        }
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        std::fprintf(stderr, "[trash] restore failed: %s\n", error.what());
        if (self) {
            TransientMessageHost::showFor(this, u"Couldn't restore: "_s + text);
        }
    }
}

QCoro::Task<void> RecentlyDeletedScreen::showPermanentDeleteDialog(QString entryId)
{
    if (!m_store) {
        co_return;
    }
    const DeletedItem* entry = trashEntry(m_store->deletedItems(m_mode), entryId);
    if (entry == nullptr) {
        co_return;
    }
    auto* dialog = new AppDialog(u"Delete Permanently?"_s, recently_deleted::permanentDeleteMessage(entry->displayName()));
    dialog->setObjectName(u"permanentDeleteDialog"_s);
    dialog->setActionText(u"Delete"_s);
    dialog->setDestructive(true);
    QPointer<AppDialog> dialogRef(dialog);
    const AppMode mode = m_mode;
    dialog->setAcceptGuard([this, dialogRef, mode, entryId] {
        if (m_store) {
            (void)finishConfirmed(dialogRef, m_store->permanentlyDeleteItem(mode, entryId), u"Item permanently deleted"_s);
        }
        // The dialog stays open until the deletion is written.
        return false;
    });
    const QVariant ignored = co_await dialog->open(this);
    Q_UNUSED(ignored)
}

QCoro::Task<void> RecentlyDeletedScreen::showEmptyTrashDialog()
{
    if (!m_store) {
        co_return;
    }
    auto* dialog =
        new AppDialog(u"Empty Trash?"_s, recently_deleted::emptyTrashMessage(m_store->deletedItems(m_mode).size()));
    dialog->setObjectName(u"emptyTrashDialog"_s);
    dialog->setActionText(u"Empty"_s);
    dialog->setDestructive(true);
    QPointer<AppDialog> dialogRef(dialog);
    const AppMode mode = m_mode;
    dialog->setAcceptGuard([this, dialogRef, mode] {
        if (m_store) {
            (void)finishConfirmed(dialogRef, m_store->emptyTrash(mode), u"Trash emptied"_s);
        }
        return false;
    });
    const QVariant ignored = co_await dialog->open(this);
    Q_UNUSED(ignored)
}

QCoro::Task<void> RecentlyDeletedScreen::finishConfirmed(QPointer<AppDialog> dialog, QCoro::Task<void> operation,
                                                         QString doneMessage)
{
    QPointer<RecentlyDeletedScreen> self(this);
    if (dialog) {
        dialog->actionButton()->setBusy(true);
    }
    try {
        co_await std::move(operation);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[trash] trash change failed: %s\n", error.what());
        if (dialog) {
            dialog->actionButton()->setBusy(false);
        }
        co_return;
    }
    if (!dialog || dialog->isLeaving()) {
        co_return;
    }
    dialog->finish(true);
    if (self) {
        TransientMessageHost::showFor(this, doneMessage);
    }
}
