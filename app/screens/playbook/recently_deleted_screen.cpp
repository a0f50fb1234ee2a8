/*
 * Shows the trash as a column of cards, or an empty state when the controller says there is
 * nothing to show. The constructor builds both pages without data, and the first show makes the
 * controller, its prompts and the card rows in attach(). The controller's signal then switches the
 * pages, while its model has cards made, updated and placed. Making a card sets up its structure
 * and buttons; updating it fills in texts and colours, so a change of palette can simply update
 * the cards again. The card buttons name an entry and a command, and the controller does the work.
 */
#include "recently_deleted_screen.h"

#include <app/controllers/command.h>
#include <app/controllers/playbook/recently_deleted_controller.h>
#include <app/controllers/playbook/recently_deleted_model.h>
#include <app/models/recently_deleted.h>
#include <app/navigation/navigator.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/screens/playbook/recently_deleted_screen_prompts.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_card.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/command_shortcut_scope.h>
#include <app/widgets/model_row_widgets.h>

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTrashListPadding = 16;
constexpr int kTrashCardGap = 12;
constexpr int kTrashTypeIconSize = 28;
constexpr int kTrashEmptyIconSize = 80;

QLabel* trashLabel(const QString& text, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Titles are shown as they are written. By default QLabel guesses the format, and a name such
    // as "<b>Blitz</b>" would be drawn as bold text without its tags.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A colour set this way stays on the label and is no longer inherited from its parent, so it has
// to be set again when the theme changes.
void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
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
    // Hidden from the start, since no command stands behind the button until attach() binds one.
    m_emptyAll->hide();
    m_topBar->addAction(m_emptyAll);
    column->addWidget(m_topBar);

    m_body = new QStackedWidget(this);
    m_body->setObjectName(u"trashBody"_s);
    m_list = buildList();
    m_body->addWidget(m_list);
    m_emptyState = buildEmptyState();
    m_body->addWidget(m_emptyState);
    // Chosen explicitly because the list was added first and would otherwise be the stack's
    // current page, though there is nothing to list yet.
    m_body->setCurrentWidget(m_emptyState);
    column->addWidget(m_body, 1);
    // Must come after both pages are built: it uses m_emptyIcon and m_emptyState without checking
    // them.
    applyEmptyStateColors();
}

RecentlyDeletedScreen::~RecentlyDeletedScreen() = default;

// Answers flag until the first show, when the controller takes over.
AppMode RecentlyDeletedScreen::mode() const
{
    return m_controller != nullptr ? m_controller->mode() : AppMode::flag;
}

QWidget* RecentlyDeletedScreen::body() const
{
    return m_body->currentWidget();
}

bool RecentlyDeletedScreen::showsEmptyState() const
{
    return m_body->currentWidget() == m_emptyState;
}

// The controller is made once, but the back button is decided anew on each show, because whether
// the navigator can pop depends on the routes beneath this one at that moment.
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
    // Labels take their colours when bound: a new theme binds them again.
    if (event->type() == QEvent::PaletteChange) {
        // This changes the palettes of child labels, and their change events go to the labels and
        // not to this screen, so it does not set itself off again.
        applyEmptyStateColors();
        // The palette can change before the first show, when no cards exist.
        if (m_cards != nullptr) {
            m_cards->updateAll();
        }
    }
}

// Runs its body once, on the first show, because the providers are looked up from this widget. A
// store that is not found leaves the two library fields as they were constructed, and the
// controller is made regardless.
void RecentlyDeletedScreen::attach()
{
    if (m_controller != nullptr) {
        return;
    }
    RecentlyDeletedController::Dependencies dependencies;
    if (PlayProvider* store = ProviderRegistry::lookup<PlayProvider>(this)) {
        dependencies.flagLibrary = &store->library(AppMode::flag);
        dependencies.tackleLibrary = &store->library(AppMode::tackle);
    }
    dependencies.modes = ProviderRegistry::lookup<AppModeProvider>(this);
    m_controller = new RecentlyDeletedController(std::move(dependencies), m_clock, this);
    m_prompts = std::make_unique<RecentlyDeletedScreenPrompts>(this);
    m_controller->setPrompts(m_prompts.get());
    bindScreenMessages(this, m_controller);
    bindCommand(m_emptyAll, m_controller->command(u"emptyTrash"_s));
    new CommandShortcutScope(this, m_controller->commands());
    connect(m_controller, &RecentlyDeletedController::stateChanged, this, &RecentlyDeletedScreen::onStateChanged);
    m_cards = new ModelRowWidgets(m_controller->trash(), RecentlyDeletedModel::IdRole,
                                  {.make = [this](int row) { return makeCard(row); },
                                   .update = [this](QWidget* card, int row) { updateCard(card, row); },
                                   .place = [this](const QList<QWidget*>& cards) { placeCards(cards); }},
                                  this);
    // The constructor drew the icon before the screen was shown, perhaps before it was in its
    // window, whose pixel ratio can differ. Drawing it again here uses the ratio in force now.
    applyEmptyStateColors();
    // Picks the page for the state the controller starts in; the connection above covers the
    // changes after it.
    onStateChanged();
}

void RecentlyDeletedScreen::onStateChanged()
{
    m_body->setCurrentWidget(m_controller->showsEmptyState() ? m_emptyState : m_list);
}

// Returns a page without a parent, which the stack takes over when it is added. The icon's picture
// and the text colours are left to applyEmptyStateColors(), which finds the two labels by the
// object names given here, so the names must match in both places.
QWidget* RecentlyDeletedScreen::buildEmptyState()
{
    const AppTheme& theme = AppTheme::of(this);
    auto* page = new QWidget();
    page->setObjectName(u"trashEmptyState"_s);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    m_emptyIcon = new QLabel(page);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_emptyIcon);
    column->addSpacing(16);
    QLabel* heading = trashLabel(u"No recently deleted items"_s, theme.text.titleLarge, page);
    heading->setObjectName(u"trashEmptyTitle"_s);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    column->addSpacing(8);
    QLabel* note = trashLabel(u"Deleted plays, folders, formations,\nand defenses will appear here"_s,
                              theme.text.bodyMedium, page);
    note->setObjectName(u"trashEmptyNote"_s);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addStretch(1);
    return page;
}

void RecentlyDeletedScreen::applyEmptyStateColors()
{
    const AppTheme& theme = AppTheme::of(this);
    m_emptyIcon->setPixmap(MaterialIcons::pixmap(u"delete_outline"_s, theme.colors.outline, kTrashEmptyIconSize,
                                                 devicePixelRatioF()));
    for (const QString& name : {u"trashEmptyTitle"_s, u"trashEmptyNote"_s}) {
        setTextColor(m_emptyState->findChild<QLabel*>(name), theme.colors.onSurfaceVariant);
    }
}

// Also sets m_cardColumn, the parent of the cards that makeCard() builds later, so it has to run
// before attach().
QWidget* RecentlyDeletedScreen::buildList()
{
    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"trashList"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardColumn = new QWidget();
    m_cardColumn->setObjectName(u"trashCards"_s);
    auto* column = new QVBoxLayout(m_cardColumn);
    column->setContentsMargins(kTrashListPadding, kTrashListPadding, kTrashListPadding, kTrashListPadding);
    column->setSpacing(kTrashCardGap);
    // Takes the spare height, so that a few cards stay together at the top instead of spreading
    // over the page. placeCards() inserts in front of it.
    column->addStretch(1);
    scroll->setWidget(m_cardColumn);
    return scroll;
}

// Builds the parts of a card that stay the same for its entry. The texts, the type icon and the
// colours are left to updateCard(), which finds the parts by the object names given here.
QWidget* RecentlyDeletedScreen::makeCard(int row)
{
    const QString entryId = m_controller->trash()->at(row).entryId;
    auto* card = new AppCard(AppCard::Variant::elevated, m_cardColumn);
    card->setObjectName(u"trashCard_"_s + entryId);
    auto* line = new QHBoxLayout(card);
    line->setContentsMargins(16, 12, 8, 12);
    line->setSpacing(16);

    auto* icon = new QLabel(card);
    icon->setObjectName(u"trashTypeIcon"_s);
    icon->setFixedSize(kTrashTypeIconSize, kTrashTypeIconSize);
    line->addWidget(icon);

    const AppTheme& theme = AppTheme::of(this);
    QFont titleFont = theme.text.titleMedium;
    titleFont.setBold(true);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    QLabel* title = trashLabel(QString(), titleFont, card);
    title->setObjectName(u"trashTitle"_s);
    // An explicit minimum replaces the one QLabel derives from its text. Without it a long title
    // would force the card wider than the viewport and push the buttons out of sight.
    title->setMinimumWidth(1);
    QLabel* subtitle = trashLabel(QString(), theme.text.bodySmall, card);
    subtitle->setObjectName(u"trashSubtitle"_s);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    // The texts take the spare width, which keeps the two buttons at the right edge.
    line->addLayout(texts, 1);

    // The buttons run the controller's commands on this card's entry.
    for (const auto& [commandName, objectName] :
         {std::pair{u"restoreEntry"_s, u"trashRestore"_s}, std::pair{u"deleteEntry"_s, u"trashDelete"_s}}) {
        // Icon and text come from the command itself, and the pointer is used unchecked, so both
        // names in the list must be commands the controller has.
        const QAction* command = m_controller->command(commandName);
        auto* button = new AppIconButton(commandIconName(command), command->text(), card);
        button->setObjectName(objectName);
        // The cards share one action per command, so a click cannot simply trigger it: runOnCard()
        // has to name the entry first. The lambda copies the command name because the loop
        // variable refers into a temporary list that is gone by the time of a click.
        connect(button, &QAbstractButton::clicked, this,
                [this, entryId, name = commandName] { runOnCard(entryId, name); });
        line->addWidget(button);
    }
    return card;
}

// Sets texts and colours together, so the same call serves a changed entry and a changed theme.
// The lookups are not checked for null, so this works on cards from makeCard() and depends on
// their object names.
void RecentlyDeletedScreen::updateCard(QWidget* card, int row) const
{
    const AppTheme& theme = AppTheme::of(this);
    const recently_deleted::Row& entry = m_controller->trash()->at(row);
    card->findChild<QLabel*>(u"trashTypeIcon"_s)
        ->setPixmap(MaterialIcons::pixmap(entry.look.iconName, entry.look.color, kTrashTypeIconSize, devicePixelRatioF()));
    auto* title = card->findChild<QLabel*>(u"trashTitle"_s);
    title->setText(entry.title);
    setTextColor(title, theme.colors.onSurface);
    auto* subtitle = card->findChild<QLabel*>(u"trashSubtitle"_s);
    subtitle->setText(entry.subtitle);
    // An urgent entry has a fixed colour that does not follow the theme; the others take the
    // theme's muted text colour. The restore button below is fixed in the same way, while the
    // delete button uses the theme's error colour.
    setTextColor(subtitle, entry.urgent ? QColor::fromRgba(recently_deleted::kUrgentColor) : theme.colors.onSurfaceVariant);
    card->findChild<AppIconButton*>(u"trashRestore"_s)->setIconColor(QColor::fromRgba(recently_deleted::kRestoreColor));
    card->findChild<AppIconButton*>(u"trashDelete"_s)->setIconColor(theme.colors.error);
}

void RecentlyDeletedScreen::placeCards(const QList<QWidget*>& cards)
{
    auto* column = static_cast<QVBoxLayout*>(m_cardColumn->layout());
    // After step i, positions 0 to i hold the right cards, so cards already in place are not
    // touched. Going from A, B, C to C, A, B moves just C: it is found at 2, goes to 0, and A and
    // B are then at 1 and 2. A new card has index -1, never equals i, and so is inserted.
    for (qsizetype i = 0; i < cards.size(); ++i) {
        // Before the closing stretch, in the model's order.
        if (column->indexOf(cards.at(i)) != i) {
            column->removeWidget(cards.at(i));
            column->insertWidget(static_cast<int>(i), cards.at(i));
        }
    }
}

// The commands act on the controller's current entry, so it must be set before the command is
// looked at or triggered; otherwise a click could restore or delete the entry chosen earlier. A
// missing or disabled command leaves the trash unchanged.
void RecentlyDeletedScreen::runOnCard(const QString& entryId, const QString& commandName)
{
    m_controller->setCurrentEntry(entryId);
    if (QAction* command = m_controller->command(commandName); command != nullptr && command->isEnabled()) {
        command->trigger();
    }
}
