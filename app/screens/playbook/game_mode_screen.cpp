#include "game_mode_screen.h"

#include <app/models/folder_look.h>
#include <app/models/game_mode_library.h>
#include <app/navigation/navigator.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/screens/play_designer_screen.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_text_field.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/kit_button.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/playbook/folder_tile.h>
#include <app/widgets/playbook/game_mode_setup_dialog.h>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kGameSidebarWidth = 280;
constexpr int kGameWideAbove = 600;
constexpr int kGameCellTarget = 200;
constexpr int kGameGridGap = 16;
const QColor kGameChipOrange = QColor::fromRgba(0xFFFF9800);

// A filter chip of the tag row: outlined, or filled orange with white text while selected.
class GameTagChip : public KitButton {
public:
    explicit GameTagChip(const QString& name, bool selected, QWidget* parent = nullptr)
        : KitButton(parent), m_selected(selected)
    {
        setText(name);
        setObjectName(u"gameTag_"_s + name);
        setCursor(Qt::PointingHandCursor);
    }
    bool isSelectedTag() const { return m_selected; }
    QSize sizeHint() const override
    {
        return {fontMetrics().horizontalAdvance(text()) + 32, 32};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        const AppTheme& theme = AppTheme::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        if (m_selected) {
            painter.fillPath(shape, kGameChipOrange);
        } else {
            painter.setPen(theme.colors.outline);
            painter.drawPath(shape);
        }
        painter.setPen(m_selected ? QColor(Qt::white) : theme.colors.onSurface);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_selected;
};

// A card of the play grid: the play's name on one line above its thumbnail; a click opens it.
class GamePlayCard : public QWidget {
public:
    GamePlayCard(const Play& play, std::function<void()> onOpen, QWidget* parent = nullptr)
        : QWidget(parent), m_onOpen(std::move(onOpen))
    {
        setObjectName(u"gamePlayCard_"_s + play.id);
        setCursor(Qt::PointingHandCursor);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* name = new QLabel(this);
        name->setObjectName(u"gamePlayName"_s);
        QFont bold = AppTheme::of(this).text.titleSmall;
        bold.setBold(true);
        name->setFont(bold);
        const QString text = play.name.isEmpty() ? u"Untitled"_s : play.name;
        name->setText(text);
        name->setToolTip(text);
        name->setMinimumWidth(1);
        auto* thumbnail = new PlayThumbnail(play, FieldMode::defaultMode, this);
        thumbnail->setCornerRadius(8);
        thumbnail->setMinimumHeight(120);
        column->addWidget(name);
        column->addWidget(thumbnail, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onOpen) {
            m_onOpen();
        }
    }

private:
    std::function<void()> m_onOpen;
};

QLabel* gameIconLabel(const QString& iconName, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(MaterialIcons::pixmap(iconName, color, size));
    label->setFixedSize(size, size);
    return label;
}

// A 1-pixel line in the theme's divider colour, across (or, vertical, down) its parent.
QWidget* gameDivider(QWidget* parent, Qt::Orientation orientation = Qt::Horizontal)
{
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::of(parent).colors.outlineVariant);
    line->setPalette(palette);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}

} // namespace

int GameModeScreen::columnsForWidth(int availableWidth)
{
    return std::clamp(availableWidth / kGameCellTarget, 2, 6);
}

QCoro::Task<void> GameModeScreen::enter(QWidget* context, QPointer<PlayProvider> store)
{
    if (!store) {
        co_return;
    }
    QPointer<QWidget> guard(context);
    const std::optional<QSet<QString>> excluded = co_await GameModeSetupDialog::ask(context, store->playGroups());
    Navigator* navigator = guard ? Navigator::of(guard) : nullptr;
    if (!excluded || navigator == nullptr) {
        co_return;
    }
    (void)navigator->push(new GameModeScreen(*excluded), {QString::fromLatin1(kRouteName), QVariant()});
}

GameModeScreen::GameModeScreen(QSet<QString> excludedGroupIds, QWidget* parent)
    : QWidget(parent), m_excluded(std::move(excludedGroupIds)), m_title(u"All Plays"_s)
{
    setObjectName(u"GameModeScreen"_s);
    setAutoFillBackground(true);
    const AppTheme& theme = AppTheme::of(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new QWidget(this);
    m_sidebar->setObjectName(u"gameSidebar"_s);
    m_sidebar->setFixedWidth(kGameSidebarWidth);
    m_sidebarList = new QVBoxLayout(m_sidebar);
    m_sidebarList->setContentsMargins(8, 8, 8, 8);
    m_sidebarList->setSpacing(2);
    m_sidebarLine = gameDivider(this, Qt::Vertical);
    row->addWidget(m_sidebar);
    row->addWidget(m_sidebarLine);

    auto* main = new QWidget(this);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    row->addWidget(main, 1);

    // Header: the title row, or the search bar.
    m_header = new QStackedWidget(main);
    auto* titleRow = new QWidget(m_header);
    auto* titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(8, 8, 8, 8);
    m_menuButton = new AppIconButton(u"menu"_s, u"Folders"_s, titleRow);
    m_menuButton->setObjectName(u"gameMenuButton"_s);
    connect(m_menuButton, &QAbstractButton::clicked, this, [this] { (void)showDrawer(); });
    titleLayout->addWidget(m_menuButton);
    titleLayout->addWidget(gameIconLabel(u"sports_football"_s, theme.colors.primary, 28, titleRow));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(0);
    m_titleLabel = new QLabel(titleRow);
    m_titleLabel->setObjectName(u"gameTitle"_s);
    m_titleLabel->setMinimumWidth(1);
    m_countLabel = new QLabel(titleRow);
    m_countLabel->setObjectName(u"gameCount"_s);
    titles->addWidget(m_titleLabel);
    titles->addWidget(m_countLabel);
    titleLayout->addLayout(titles, 1);
    auto* searchButton = new AppIconButton(u"search"_s, u"Search plays"_s, titleRow);
    searchButton->setObjectName(u"gameSearchButton"_s);
    connect(searchButton, &QAbstractButton::clicked, this, &GameModeScreen::openSearch);
    titleLayout->addWidget(searchButton);
    m_header->addWidget(titleRow);

    auto* searchRow = new QWidget(m_header);
    auto* searchLayout = new QHBoxLayout(searchRow);
    searchLayout->setContentsMargins(8, 8, 8, 8);
    m_searchField = new AppTextField(QString(), searchRow);
    m_searchField->setHint(u"Search plays..."_s);
    m_searchField->setLeadingIcon(u"search"_s);
    connect(m_searchField, &AppTextField::textChanged, this, [this](const QString& text) {
        if (text != m_search) {
            setSearchText(text);
        }
    });
    m_searchClear = new AppIconButton(u"clear"_s, u"Clear"_s, searchRow);
    m_searchClear->setObjectName(u"gameSearchClear"_s);
    connect(m_searchClear, &QAbstractButton::clicked, this, [this] { setSearchText(QString()); });
    auto* searchClose = new AppIconButton(u"search_off"_s, u"Close search"_s, searchRow);
    searchClose->setObjectName(u"gameSearchClose"_s);
    connect(searchClose, &QAbstractButton::clicked, this, &GameModeScreen::closeSearch);
    searchLayout->addWidget(m_searchField, 1);
    searchLayout->addWidget(m_searchClear);
    searchLayout->addWidget(searchClose);
    m_header->addWidget(searchRow);
    m_header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_header);

    // Tag row.
    auto* tagScroll = new QScrollArea(main);
    tagScroll->setObjectName(u"gameTagRow"_s);
    tagScroll->setFrameShape(QFrame::NoFrame);
    tagScroll->setWidgetResizable(true);
    tagScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tagScroll->setFixedHeight(48);
    m_tagChips = new QWidget();
    new QHBoxLayout(m_tagChips);
    tagScroll->setWidget(m_tagChips);
    m_tagRow = tagScroll;
    column->addWidget(m_tagRow);

    // Body: the grid, or the empty state.
    m_body = new QStackedWidget(main);
    m_gridScroll = new QScrollArea(m_body);
    m_gridScroll->setObjectName(u"gamePlayGrid"_s);
    m_gridScroll->setFrameShape(QFrame::NoFrame);
    m_gridScroll->setWidgetResizable(true);
    m_grid = new QWidget();
    auto* gridLayout = new QGridLayout(m_grid);
    gridLayout->setContentsMargins(kGameGridGap, kGameGridGap, kGameGridGap, kGameGridGap);
    gridLayout->setSpacing(kGameGridGap);
    m_gridScroll->setWidget(m_grid);
    m_body->addWidget(m_gridScroll);
    auto* empty = new QWidget(m_body);
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    auto* emptyIcon = gameIconLabel(u"sports_football"_s, theme.colors.onSurfaceVariant, 64, empty);
    emptyColumn->addWidget(emptyIcon, 0, Qt::AlignHCenter);
    m_emptyText = new QLabel(empty);
    m_emptyText->setObjectName(u"gameEmptyText"_s);
    m_emptyText->setFont(theme.text.titleMedium);
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);

    applyLayout();
}

GameModeScreen::~GameModeScreen() = default;

void GameModeScreen::attach()
{
    // The store is found through the window the screen is shown in.
    if (m_store) {
        return;
    }
    m_store = ProviderRegistry::lookup<PlayProvider>(this);
    if (m_store) {
        connect(m_store, &PlayProvider::libraryChanged, this, &GameModeScreen::refresh);
    }
}

QList<Play> GameModeScreen::flagPlays() const
{
    return m_store ? m_store->plays() : QList<Play>();
}

QList<Play> GameModeScreen::filteredPlays() const
{
    if (!m_store) {
        return {};
    }
    return game_mode_library::filterPlays(flagPlays(), m_store->playGroups(), m_excluded,
                                          {.groupId = m_selectedGroupId, .tagNames = m_selectedTags, .search = m_search});
}

QStringList GameModeScreen::availableTagNames() const
{
    return m_store ? game_mode_library::availableTagNames(flagPlays(), m_store->playGroups(), m_excluded) : QStringList();
}

bool GameModeScreen::showsEmptyState() const
{
    return m_body->currentIndex() == 1;
}

void GameModeScreen::selectAllPlays()
{
    m_selectedGroupId.reset();
    m_title = u"All Plays"_s;
    refresh();
}

void GameModeScreen::selectFolder(const QString& groupId)
{
    if (!m_store) {
        return;
    }
    for (const PlayGroup& group : m_store->playGroups()) {
        if (group.id == groupId) {
            m_selectedGroupId = group.id;
            m_title = group.name;
            refresh();
            return;
        }
    }
}

void GameModeScreen::toggleTag(const QString& name)
{
    if (!m_selectedTags.remove(name)) {
        m_selectedTags.insert(name);
    }
    refresh();
}

void GameModeScreen::openSearch()
{
    m_searchOpen = true;
    m_header->setCurrentIndex(1);
    m_searchField->setFocus();
    refresh();
}

void GameModeScreen::closeSearch()
{
    m_searchOpen = false;
    m_header->setCurrentIndex(0);
    setSearchText(QString());
}

void GameModeScreen::setSearchText(const QString& text)
{
    m_search = text;
    if (m_searchField->text() != text) {
        m_searchField->setText(text);
    }
    refresh();
}

void GameModeScreen::openPlay(const Play& play)
{
    Navigator* navigator = Navigator::of(this);
    if (!m_store || navigator == nullptr) {
        return;
    }
    m_store->loadPlayForGame(play);
    (void)navigator->push(new PlayDesignerScreen(false, true, m_selectedGroupId, false), {}, PageTransition::slide);
}

void GameModeScreen::exit()
{
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->pop();
    }
}

QCoro::Task<void> GameModeScreen::showDrawer()
{
    const AppTheme& theme = AppTheme::of(this);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 0, 8, 8);
    auto* header = new QHBoxLayout();
    header->addWidget(gameIconLabel(u"sports_football"_s, theme.colors.primary, 24, content));
    auto* heading = new QLabel(u"Game Mode"_s, content);
    heading->setFont(theme.text.titleLarge);
    header->addWidget(heading, 1);
    auto* exitButton = new AppButton(u"Exit"_s, AppButton::Variant::text, content);
    exitButton->setObjectName(u"gameDrawerExit"_s);
    exitButton->setDestructive(true);
    header->addWidget(exitButton);
    column->addLayout(header);

    auto* sheet = new BottomSheet(content);
    sheet->setObjectName(u"gameModeDrawer"_s);
    sheet->setSnapFractions({0.3, 0.6, 0.9});
    sheet->setCurrentSnap(1);
    connect(exitButton, &QAbstractButton::clicked, sheet, [sheet] { sheet->finish(u"exit"_s); });

    auto addTile = [&](const QString& id, const QString& name, const FolderLook& look, bool selected) {
        auto* tile = new FolderTile(id, name, content);
        tile->setIcon(look.iconName, look.color);
        tile->setSelectedFolder(selected);
        connect(tile, &QAbstractButton::clicked, sheet, [sheet, id] { sheet->finish(id.isEmpty() ? u"all"_s : u"folder:"_s + id); });
        column->addWidget(tile);
    };
    addTile(QString(), u"All Plays"_s, {u"collections"_s, theme.colors.primary}, !m_selectedGroupId);
    column->addWidget(gameDivider(content));
    if (m_store) {
        for (const PlayGroup& group : game_mode_library::keptGroups(m_store->playGroups(), m_excluded)) {
            addTile(group.id, group.name, FolderLook::forName(group.name), m_selectedGroupId == group.id);
        }
    }
    column->addStretch(1);

    QPointer<GameModeScreen> self(this);
    const QVariant chosen = co_await sheet->open(this);
    if (!self || !chosen.isValid()) {
        co_return;
    }
    const QString choice = chosen.toString();
    if (choice == u"exit"_s) {
        exit();
    } else if (choice == u"all"_s) {
        selectAllPlays();
    } else if (choice.startsWith(u"folder:"_s)) {
        selectFolder(choice.mid(7));
    }
}

void GameModeScreen::refresh()
{
    const QList<Play> plays = filteredPlays();
    const AppTheme& theme = AppTheme::of(this);
    QFont titleFont = theme.text.headlineSmall;
    titleFont.setPixelSize(width() >= 400 ? 24 : 18);
    titleFont.setBold(true);
    m_titleLabel->setFont(titleFont);
    m_titleLabel->setText(QFontMetrics(titleFont).elidedText(m_title, Qt::ElideRight, std::max(40, m_titleLabel->width())));
    m_titleLabel->setToolTip(m_title);
    m_countLabel->setText(game_mode_library::countText(plays.size()));
    m_searchClear->setVisible(!m_search.isEmpty());
    m_header->setCurrentIndex(m_searchOpen ? 1 : 0);
    m_emptyText->setText(game_mode_library::emptyStateText(!m_excluded.isEmpty()));
    m_body->setCurrentIndex(plays.isEmpty() ? 1 : 0);
    rebuildSidebar();
    rebuildTags();
    rebuildGrid();
}

void GameModeScreen::rebuildSidebar()
{
    while (QLayoutItem* item = m_sidebarList->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const AppTheme& theme = AppTheme::of(this);
    auto* header = new QWidget(m_sidebar);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(8, 0, 0, 0);
    headerRow->addWidget(gameIconLabel(u"sports_football"_s, theme.colors.primary, 24, header));
    auto* heading = new QLabel(u"Game Mode"_s, header);
    heading->setFont(theme.text.titleLarge);
    headerRow->addWidget(heading, 1);
    auto* exitButton = new AppButton(u"Exit"_s, AppButton::Variant::text, header);
    exitButton->setObjectName(u"gameExit"_s);
    exitButton->setDestructive(true);
    connect(exitButton, &QAbstractButton::clicked, this, &GameModeScreen::exit);
    headerRow->addWidget(exitButton);
    m_sidebarList->addWidget(header);

    const QList<PlayGroup> groups = m_store ? m_store->playGroups() : QList<PlayGroup>();
    auto* all = new FolderTile(QString(), u"All Plays"_s, m_sidebar);
    all->setIcon(u"collections"_s, theme.colors.primary);
    all->setCount(game_mode_library::visiblePlays(flagPlays(), groups, m_excluded).size());
    all->setSelectedFolder(!m_selectedGroupId);
    connect(all, &QAbstractButton::clicked, this, &GameModeScreen::selectAllPlays);
    m_sidebarList->addWidget(all);
    const QList<PlayGroup> kept = game_mode_library::keptGroups(groups, m_excluded);
    if (!kept.isEmpty()) {
        m_sidebarList->addWidget(gameDivider(m_sidebar));
    }
    for (const PlayGroup& group : kept) {
        auto* tile = new FolderTile(group.id, group.name, m_sidebar);
        const FolderLook look = FolderLook::forName(group.name);
        tile->setIcon(look.iconName, look.color);
        tile->setCount(group.playIds.size());
        tile->setSelectedFolder(m_selectedGroupId == group.id);
        const QString id = group.id;
        connect(tile, &QAbstractButton::clicked, this, [this, id] { selectFolder(id); });
        m_sidebarList->addWidget(tile);
    }
    m_sidebarList->addStretch(1);
}

void GameModeScreen::rebuildTags()
{
    QLayout* layout = m_tagChips->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QStringList names = availableTagNames();
    m_tagRow->setVisible(!names.isEmpty());
    for (const QString& name : names) {
        auto* chip = new GameTagChip(name, m_selectedTags.contains(name), m_tagChips);
        connect(chip, &QAbstractButton::clicked, this, [this, name] { toggleTag(name); });
        layout->addWidget(chip);
    }
    static_cast<QHBoxLayout*>(layout)->addStretch(1);
}

void GameModeScreen::rebuildGrid()
{
    auto* layout = static_cast<QGridLayout*>(m_grid->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const int available = m_gridScroll->viewport()->width();
    m_columns = columnsForWidth(available);
    const QList<Play> plays = filteredPlays();
    const int cellWidth = std::max(80, (available - kGameGridGap * (m_columns + 1)) / m_columns);
    for (qsizetype i = 0; i < plays.size(); ++i) {
        const Play play = plays.at(i);
        auto* card = new GamePlayCard(play, [this, play] { openPlay(play); }, m_grid);
        card->setFixedHeight(cellWidth);
        layout->addWidget(card, static_cast<int>(i / m_columns), static_cast<int>(i % m_columns));
    }
    for (int c = 0; c < m_columns; ++c) {
        layout->setColumnStretch(c, 1);
    }
    layout->setRowStretch(static_cast<int>((plays.size() + m_columns - 1) / m_columns), 1);
}

void GameModeScreen::applyLayout()
{
    m_wide = width() > kGameWideAbove;
    m_sidebar->setVisible(m_wide);
    m_sidebarLine->setVisible(m_wide);
    m_menuButton->setVisible(!m_wide);
}

void GameModeScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const bool wasWide = m_wide;
    const int oldColumns = m_columns;
    applyLayout();
    if (wasWide != m_wide || oldColumns != columnsForWidth(m_gridScroll->viewport()->width())) {
        refresh();
        return;
    }
    // Same columns: the square cells only change their height.
    const int available = m_gridScroll->viewport()->width();
    const int cellWidth = std::max(80, (available - kGameGridGap * (m_columns + 1)) / m_columns);
    for (QWidget* card : m_grid->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        card->setFixedHeight(cellWidth);
    }
}

void GameModeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    attach();
    refresh();
}
