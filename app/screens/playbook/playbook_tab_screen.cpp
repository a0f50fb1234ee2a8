#include "playbook_tab_screen.h"

#include <app/navigation/designer_route.h>
#include <app/navigation/navigator.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_dialog.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_top_bar.h>
#include <app/widgets/playbook/playbook_tab_card.h>

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTabEmptyIconSize = 72;

PlayType playTypeOf(PlaybookTabKind kind)
{
    return kind == PlaybookTabKind::formations ? PlayType::formation : PlayType::defense;
}

} // namespace

PlaybookTabScreen::PlaybookTabScreen(PlaybookTabKind kind, AppMode mode, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_mode(mode)
{
    setAutoFillBackground(true);
    const playbook_tabs::TabTexts texts = playbook_tabs::textsFor(kind);
    const AppTheme& theme = AppTheme::of(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new AppTopBar(texts.title, this);
    m_topBar->setBackVisible(true);
    auto* add = new AppIconButton(u"add"_s, texts.addTooltip);
    add->setObjectName(u"tabAddButton"_s);
    connect(add, &AppIconButton::clicked, this, [this] { createItem(); });
    m_topBar->addAction(add);
    column->addWidget(m_topBar);

    m_body = new QStackedWidget(this);
    m_gridScroll = new QScrollArea(m_body);
    m_gridScroll->setObjectName(u"tabGrid"_s);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setWidgetResizable(true);
    m_gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grid = new QWidget();
    auto* grid = new QGridLayout(m_grid);
    grid->setContentsMargins(playbook_tabs::kGridGap, playbook_tabs::kGridGap, playbook_tabs::kGridGap,
                             playbook_tabs::kGridGap);
    grid->setSpacing(playbook_tabs::kGridGap);
    m_gridScroll->setWidget(m_grid);
    m_body->addWidget(m_gridScroll);

    m_empty = new QWidget(m_body);
    m_empty->setObjectName(u"tabEmptyState"_s);
    auto* empty = new QVBoxLayout(m_empty);
    empty->addStretch(1);
    auto* icon = new QLabel(m_empty);
    icon->setPixmap(MaterialIcons::pixmap(texts.iconName, theme.colors.onSurfaceVariant, kTabEmptyIconSize));
    empty->addWidget(icon, 0, Qt::AlignHCenter);
    empty->addSpacing(12);
    m_emptyTitle = new QLabel(texts.emptyTitle, m_empty);
    m_emptyTitle->setObjectName(u"tabEmptyTitle"_s);
    m_emptyTitle->setFont(theme.text.titleMedium);
    empty->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(texts.emptyHint, m_empty);
    hint->setObjectName(u"tabEmptyHint"_s);
    hint->setFont(theme.text.bodyMedium);
    empty->addWidget(hint, 0, Qt::AlignHCenter);
    empty->addSpacing(16);
    auto* create = new AppButton(texts.addTooltip, AppButton::Variant::filled, m_empty);
    create->setObjectName(u"tabEmptyCreate"_s);
    create->setIconName(u"add"_s);
    connect(create, &AppButton::clicked, this, [this] { createItem(); });
    empty->addWidget(create, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);
}

void PlaybookTabScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
}

void PlaybookTabScreen::attach()
{
    if (m_attached) {
        return;
    }
    m_attached = true;
    m_store = ProviderRegistry::lookup<PlayProvider>(this);
    if (m_store) {
        connect(m_store, &PlayProvider::libraryChanged, this, [this] { refresh(); });
    }
    refresh();
}

void PlaybookTabScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The cards follow the width through the grid; only a change of columns rebuilds them.
    if (m_attached && playbook_tabs::columnCount(window()->width()) != m_columns) {
        refresh();
    }
}

QList<Play> PlaybookTabScreen::items() const
{
    return m_store ? m_store->playbook(m_mode).ofType(playTypeOf(m_kind)) : QList<Play>();
}

std::optional<QString> PlaybookTabScreen::defaultFormationId() const
{
    return m_store ? m_store->playbook(m_mode).defaultFormationId : std::nullopt;
}

bool PlaybookTabScreen::showsEmptyState() const
{
    return m_body->currentWidget() == m_empty;
}

QList<PlaybookTabCard*> PlaybookTabScreen::cards() const
{
    return m_grid->findChildren<PlaybookTabCard*>(Qt::FindDirectChildrenOnly);
}

PlaybookTabCard* PlaybookTabScreen::cardFor(const QString& playId) const
{
    for (PlaybookTabCard* card : cards()) {
        if (card->play().id == playId) {
            return card;
        }
    }
    return nullptr;
}

void PlaybookTabScreen::refresh()
{
    auto* layout = static_cast<QGridLayout*>(m_grid->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deleted later: the refresh may run from a card's own signal.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    const QList<Play> shown = items();
    m_body->setCurrentWidget(shown.isEmpty() ? m_empty : static_cast<QWidget*>(m_gridScroll));
    m_columns = playbook_tabs::columnCount(window()->width());
    const std::optional<QString> defaultId = defaultFormationId();
    const auto star = m_kind == PlaybookTabKind::formations ? PlaybookTabCard::Star::offered : PlaybookTabCard::Star::none;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const Play play = shown.at(i);
        auto* card = new PlaybookTabCard(play, star, m_grid);
        card->setDefault(star == PlaybookTabCard::Star::offered && defaultId == play.id);
        connect(card, &PlaybookTabCard::opened, this, [this, play] { openItem(play); });
        connect(card, &PlaybookTabCard::starToggled, this, [this, play] { toggleStar(play); });
        connect(card, &PlaybookTabCard::deleteRequested, this, [this, play] { (void)confirmDelete(play); });
        layout->addWidget(card, static_cast<int>(i / m_columns), static_cast<int>(i % m_columns));
        card->show();
    }
    for (int c = 0; c < playbook_tabs::kWideColumns; ++c) {
        layout->setColumnStretch(c, c < m_columns ? 1 : 0);
    }
    const int rows = static_cast<int>((shown.size() + m_columns - 1) / m_columns);
    for (int r = 0; r <= rows; ++r) {
        layout->setRowStretch(r, r == rows ? 1 : 0);
    }
}

void PlaybookTabScreen::openItem(const Play& play)
{
    if (!m_store) {
        return;
    }
    const bool tackle = isTackle();
    if (m_kind == PlaybookTabKind::formations) {
        tackle ? m_store->loadTacklePlay(play) : m_store->loadPlay(play);
    } else {
        tackle ? m_store->loadTackleDefense(play) : m_store->loadDefense(play);
    }
    pushDesigner();
}

void PlaybookTabScreen::createItem()
{
    if (!m_store) {
        return;
    }
    const bool tackle = isTackle();
    if (m_kind == PlaybookTabKind::formations) {
        tackle ? m_store->createNewTackleFormation() : m_store->createNewFormation();
    } else {
        tackle ? m_store->createNewTackleDefense() : m_store->createNewDefense();
    }
    pushDesigner();
}

void PlaybookTabScreen::pushDesigner()
{
    if (Navigator* navigator = Navigator::of(this)) {
        DesignerRouteArguments arguments;
        arguments.isTackle = isTackle();
        (void)navigator->pushNamed(QString::fromLatin1(DesignerRouteArguments::kRouteName), arguments.toVariant());
    }
}

void PlaybookTabScreen::toggleStar(const Play& play)
{
    if (!m_store || m_kind != PlaybookTabKind::formations) {
        return;
    }
    const bool tackle = isTackle();
    if (playbook_tabs::starAction(defaultFormationId(), play.id) == playbook_tabs::StarAction::clearDefault) {
        (void)(tackle ? m_store->clearDefaultTackleFormation() : m_store->clearDefaultFormation());
    } else {
        (void)(tackle ? m_store->setDefaultTackleFormation(play.id) : m_store->setDefaultFormation(play.id));
    }
}

QCoro::Task<void> PlaybookTabScreen::confirmDelete(Play play)
{
    QPointer<PlaybookTabScreen> self(this);
    const playbook_tabs::TabTexts texts = playbook_tabs::textsFor(m_kind);
    const bool confirmed = co_await AppDialog::ask(this, texts.deleteTitle,
                                                   playbook_tabs::deleteMessage(m_kind, play.name), u"Delete"_s, true);
    if (self && confirmed) {
        deleteItem(play);
    }
}

void PlaybookTabScreen::deleteItem(const Play& play)
{
    if (!m_store) {
        return;
    }
    const bool tackle = isTackle();
    // The default goes first, so that no moment has a default that names a formation in the trash.
    if (playbook_tabs::deletionClearsDefault(m_kind, defaultFormationId(), play.id)) {
        (void)(tackle ? m_store->clearDefaultTackleFormation() : m_store->clearDefaultFormation());
    }
    if (tackle) {
        (void)m_store->deleteTacklePlay(play.id);
    } else if (m_kind == PlaybookTabKind::formations) {
        (void)m_store->deletePlay(play.id);
    } else {
        (void)m_store->moveDefenseToTrash(play.id);
    }
}
