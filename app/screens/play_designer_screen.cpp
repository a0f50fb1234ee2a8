#include "play_designer_screen.h"

#include <app/navigation/designer_route.h>
#include <app/navigation/navigator.h>
#include <app/providers/auth_provider.h>
#include <app/providers/play_provider.h>
#include <app/providers/provider_registry.h>
#include <app/providers/settings_provider.h>
#include <app/theme/app_theme.h>
#include <app/widgets/text_input.h>
#include <app/widgets/app_avatar.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/app_switch.h>
#include <app/widgets/canvas/play_canvas.h>
#include <app/widgets/designer/designer_play_list.h>
#include <app/widgets/designer/designer_text_button.h>
#include <app/widgets/designer/editor_toolbar.h>
#include <app/widgets/designer/editor_toolbar_vertical.h>
#include <app/widgets/designer/play_notes_drawer.h>
#include <app/widgets/designer/tutorial_overlay.h>
#include <app/widgets/rebuilding_view.h>

#include <platform/log.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr double kCanvasAspect = 1.275;
constexpr int kCanvasCornerRadius = 8;
constexpr int kLandscapeToolbarWidth = 160;
constexpr int kWideToolbarWidth = 100;
constexpr int kSidebarWidth = 180;

// Holds the canvas centred in the space it is given, at the canvas' aspect ratio, inside a margin,
// clipped to rounded corners.
class DesignerCanvasFrame : public QWidget {
public:
    DesignerCanvasFrame(QWidget* canvas, int margin, QWidget* parent) : QWidget(parent), m_canvas(canvas), m_margin(margin)
    {
        setObjectName(u"canvasFrame"_s);
        canvas->setParent(this);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setMinimumSize(80, 60);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const QRect area = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
        int width = area.width();
        int height = static_cast<int>(std::lround(width / kCanvasAspect));
        if (height > area.height()) {
            height = area.height();
            width = static_cast<int>(std::lround(height * kCanvasAspect));
        }
        const QRect box(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width,
                        height);
        m_canvas->setGeometry(box);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(0, 0, width, height), kCanvasCornerRadius, kCanvasCornerRadius);
        m_canvas->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    }

private:
    QWidget* m_canvas;
    int m_margin;
};

AppIconButton* designerIconButton(const QString& name, const QString& iconName, const QString& tooltip, bool compact,
                                  QWidget* parent)
{
    auto* button = new AppIconButton(iconName, tooltip, parent);
    button->setObjectName(name);
    if (compact) {
        button->setIconSize(18);
        button->setButtonSize(36);
    }
    return button;
}

QWidget* designerDivider(QWidget* parent, bool vertical = false)
{
    auto* line = new QWidget(parent);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, AppTheme::of(parent).colors.outlineVariant);
    line->setPalette(palette);
    if (vertical) {
        line->setFixedWidth(1);
    } else {
        line->setFixedHeight(1);
    }
    return line;
}

} // namespace

PlayDesignerScreen::PlayDesignerScreen(bool startTutorial, bool gameMode, std::optional<QString> groupId, bool isTackle,
                                       QWidget* parent)
    : QWidget(parent), m_startTutorial(startTutorial), m_gameMode(gameMode), m_groupId(std::move(groupId)),
      m_isTackle(isTackle)
{
    setObjectName(u"PlayDesignerScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    qApp->installEventFilter(this);
}

PlayDesignerScreen::~PlayDesignerScreen()
{
    qApp->removeEventFilter(this);
    // The toolbars and the overlay hold the keys weakly; the views go first.
    delete m_overlay;
    delete m_body;
}

PlayDesignerScreen* PlayDesignerScreen::fromRouteArguments(const QVariant& arguments)
{
    const DesignerRouteArguments read = DesignerRouteArguments::fromVariant(arguments);
    return new PlayDesignerScreen(read.startTutorial, read.gameMode, read.groupId, read.isTackle);
}

// ---- Opening ----

void PlayDesignerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_opened) {
        return;
    }
    m_opened = true;
    m_plays = ProviderRegistry::lookup<PlayProvider>(this);
    m_settings = ProviderRegistry::lookup<SettingsProvider>(this);
    if (ProviderRegistry* registry = ProviderRegistry::of(this)) {
        if (registry->has<AuthProvider>()) {
            m_auth = registry->get<AuthProvider>();
        }
    }
    if (m_plays == nullptr) {
        return;
    }
    connect(m_plays, &PlayProvider::changed, this, &PlayDesignerScreen::onPlayChanged);
    connect(m_plays, &PlayProvider::libraryChanged, this, &PlayDesignerScreen::onLibraryChanged);
    if (m_auth != nullptr) {
        connect(m_auth, &AuthProvider::changed, this, [this] { refreshBars(false); });
    }
    m_layout = DesignerRules::layoutFor(size());
    rebuildLayout();
    QTimer::singleShot(0, this, &PlayDesignerScreen::_openingSteps);
}

void PlayDesignerScreen::_openingSteps()
{
    if (m_plays == nullptr) {
        return;
    }
    if (m_startTutorial) {
        m_plays->createNewPlay();
        showTutorial(true);
    } else if (!m_plays->currentPlay()) {
        startPlayOfKind();
    }
    setFocus(Qt::OtherFocusReason);
}

void PlayDesignerScreen::startPlayOfKind()
{
    if (m_isTackle) {
        const FieldLevel level = m_settings ? m_settings->defaultFieldLevel() : FieldLevel::highSchool;
        const bool endZone = m_settings ? m_settings->defaultEndZoneEnabled() : false;
        m_plays->createNewTacklePlay(level, endZone);
    } else {
        m_plays->createNewPlay();
    }
}

void PlayDesignerScreen::showTutorial(bool shown)
{
    m_tutorialShown = shown;
    delete m_overlay;
    m_overlay = nullptr;
    if (shown) {
        m_keys = std::make_unique<TutorialKeys>();
    } else {
        m_keys.reset();
    }
    // The toolbars and the Save control take (or drop) their anchors with a new layout.
    rebuildLayout();
    if (shown) {
        QPointer<PlayDesignerScreen> self(this);
        m_overlay = new TutorialOverlay(*m_plays, m_keys.get(),
                                        [self] {
                                            if (self) {
                                                QCoro::Task<void> completing = self->_completeTutorial();
                                                Q_UNUSED(completing)
                                            }
                                        },
                                        this);
        m_overlay->setGeometry(rect());
        m_overlay->show();
        m_overlay->raise();
    }
}

QCoro::Task<void> PlayDesignerScreen::_completeTutorial()
{
    QPointer<PlayDesignerScreen> self(this);
    QPointer<SettingsProvider> settings = m_settings;
    if (settings != nullptr) {
        // The settings outlive the screen, so the write finishes even when the screen is closed
        // meanwhile.
        try {
            co_await settings->setTutorialCompleted(true);
        } catch (const platform::PreferencesError& error) {
            std::fprintf(stderr, "[designer] tutorial_completed not stored: %s\n", error.what());
        }
    }
    if (!self) {
        co_return;
    }
    showTutorial(false);
}

// ---- Layout ----

void PlayDesignerScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_overlay != nullptr) {
        m_overlay->setGeometry(rect());
    }
    if (!m_opened || m_plays == nullptr) {
        return;
    }
    const Layout wanted = DesignerRules::layoutFor(size());
    if (wanted != m_layout) {
        m_layout = wanted;
        rebuildLayout();
    }
}

void PlayDesignerScreen::rebuildLayout()
{
    if (m_plays == nullptr) {
        return;
    }
    QPointer<QWidget> focused = QApplication::focusWidget();
    const bool focusInside = focused != nullptr && isAncestorOf(focused);
    m_bars.clear();
    m_lastBarState.reset();
    m_canvas = nullptr;
    m_notes = nullptr;
    m_toolbar = nullptr;
    m_playList = nullptr;
    m_sidebar = nullptr;
    delete m_body;
    switch (m_layout) {
    case Layout::portrait: m_body = _buildNarrowLayout(); break;
    case Layout::landscape: m_body = _buildLandscapeMobileLayout(); break;
    case Layout::wide: m_body = _buildWideLayout(); break;
    }
    m_body->setParent(this);
    layout()->addWidget(m_body);
    refreshBars(true);
    onLibraryChanged();
    if (m_overlay != nullptr) {
        m_overlay->raise();
    }
    if (focusInside) {
        setFocus(Qt::OtherFocusReason);
    }
}

QWidget* PlayDesignerScreen::canvasFrame(int margin, bool forceShowName)
{
    m_canvas = new PlayCanvas(*m_plays, m_settings.data());
    m_canvas->setObjectName(u"playCanvas"_s);
    m_canvas->setForceShowName(forceShowName);
    _wrapKey(TutorialKeys::Anchor::canvas, m_canvas);
    return new DesignerCanvasFrame(m_canvas, margin, nullptr);
}

RebuildingView* PlayDesignerScreen::bar(const QString& name, std::function<QWidget*()> build)
{
    auto* view = new RebuildingView();
    view->setObjectName(name);
    m_bars.append({view, std::move(build)});
    return view;
}

QWidget* PlayDesignerScreen::_buildNarrowLayout()
{
    auto* body = new QWidget();
    body->setObjectName(u"portraitLayout"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar(u"appBar"_s, [this] { return buildPortraitAppBar(); }));
    column->addWidget(bar(u"showNameBar"_s, [this] { return buildShowNameBar(); }));
    column->addWidget(canvasFrame(8, false), 1);
    m_notes = new PlayNotesDrawer(*m_plays, m_isTackle);
    column->addWidget(m_notes);
    m_toolbar = new EditorToolbar(*m_plays, m_keys.get());
    column->addWidget(m_toolbar);
    return body;
}

QWidget* PlayDesignerScreen::_buildLandscapeMobileLayout()
{
    auto* body = new QWidget();
    body->setObjectName(u"landscapeLayout"_s);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(bar(u"topBar"_s, [this] { return buildLandscapeTopBar(); }));
    if (!m_isTackle) {
        column->addWidget(bar(u"formationBar"_s, [this] { return buildFormationBar(); }));
    }
    column->addWidget(canvasFrame(4, m_isTackle), 1);
    m_notes = new PlayNotesDrawer(*m_plays, m_isTackle);
    column->addWidget(m_notes);
    row->addLayout(column, 1);
    m_toolbar = new EditorToolbarVertical(*m_plays, true, m_keys.get());
    m_toolbar->setFixedWidth(kLandscapeToolbarWidth);
    row->addWidget(m_toolbar);
    return body;
}

QWidget* PlayDesignerScreen::_buildWideLayout()
{
    auto* body = new QWidget();
    body->setObjectName(u"wideLayout"_s);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (!m_isTackle) {
        m_sidebar = new QWidget(body);
        m_sidebar->setObjectName(u"sidebar"_s);
        m_sidebar->setFixedWidth(kSidebarWidth);
        auto* side = new QVBoxLayout(m_sidebar);
        side->setContentsMargins(0, 4, 0, 0);
        side->setSpacing(0);
        side->addWidget(bar(u"sidebarMenu"_s, [this] { return buildSidebarMenu(); }));
        side->addWidget(designerDivider(m_sidebar));
        m_playList = new DesignerPlayList(m_sidebar);
        connect(m_playList, &DesignerPlayList::playActivated, this, [this](const Play& play) {
            QCoro::Task<void> loading = _guardedLoadPlay(play);
            Q_UNUSED(loading)
        });
        connect(m_playList, &DesignerPlayList::contextMenuRequested, this, [this](const Play& play, QPoint point) {
            QCoro::Task<void> menu = _showPlayContextMenu(play, point);
            Q_UNUSED(menu)
        });
        side->addWidget(m_playList, 1);
        row->addWidget(m_sidebar);
        row->addWidget(designerDivider(body, true));
    }
    auto* column = new QVBoxLayout();
    column->setSpacing(0);
    column->addWidget(bar(u"topBar"_s, [this] { return buildWideTopBar(); }));
    column->addWidget(canvasFrame(8, false), 1);
    m_notes = new PlayNotesDrawer(*m_plays, m_isTackle);
    column->addWidget(m_notes);
    row->addLayout(column, 1);
    m_toolbar = new EditorToolbarVertical(*m_plays, false, m_keys.get());
    m_toolbar->setFixedWidth(kWideToolbarWidth);
    row->addWidget(m_toolbar);
    return body;
}

// ---- Bars ----

PlayDesignerScreen::BarState PlayDesignerScreen::barState() const
{
    BarState state;
    const std::optional<Play>& play = m_plays->currentPlay();
    state.hasPlay = play.has_value();
    if (play) {
        state.name = play->name;
        state.type = play->type;
        state.showName = play->showNameOnPlay;
    }
    state.formationLabel = DesignerRules::formationLabel(play, formationChoices());
    state.editorMode = static_cast<int>(m_plays->editorMode());
    state.isSaving = m_plays->isSaving();
    state.hasSingleSelection = m_plays->selectedPlayerId() || m_plays->selectedRouteId() ||
                               m_plays->selectedTextId() || m_plays->selectedDefenseId();
    state.initial = _getInitial();
    return state;
}

void PlayDesignerScreen::refreshBars(bool force)
{
    if (m_plays == nullptr) {
        return;
    }
    const BarState state = barState();
    if (!force && m_lastBarState == state) {
        return;
    }
    m_lastBarState = state;
    for (const Bar& entry : std::as_const(m_bars)) {
        if (entry.view) {
            entry.view->setContent(entry.build());
        }
    }
}

void PlayDesignerScreen::onPlayChanged()
{
    refreshBars(false);
    if (m_playList != nullptr) {
        const std::optional<Play>& play = m_plays->currentPlay();
        const std::optional<QString> id = play ? std::optional<QString>(play->id) : std::nullopt;
        if (id != m_playList->currentPlayId()) {
            m_playList->setPlays(m_playList->plays(), id);
        }
    }
}

void PlayDesignerScreen::onLibraryChanged()
{
    if (m_playList == nullptr || m_plays == nullptr) {
        return;
    }
    const std::optional<Play>& play = m_plays->currentPlay();
    m_playList->setPlays(listedPlays(), play ? std::optional<QString>(play->id) : std::nullopt);
}

QList<Play> PlayDesignerScreen::listedPlays() const
{
    return DesignerRules::playListFor(m_plays->plays(), m_plays->playGroups(), m_groupId);
}

QWidget* PlayDesignerScreen::_wrapKey(std::optional<TutorialKeys::Anchor> anchor, QWidget* view) const
{
    if (anchor && m_keys) {
        m_keys->attach(*anchor, view);
    }
    return view;
}

QString PlayDesignerScreen::_getInitial() const
{
    if (m_auth == nullptr) {
        return DesignerRules::avatarInitial(std::nullopt, std::nullopt);
    }
    return DesignerRules::avatarInitial(m_auth->displayName(), m_auth->email());
}

QWidget* PlayDesignerScreen::showNameSwitch(const QString& caption, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* label = new QLabel(caption, box);
    label->setFont(AppTheme::of(parent).text.bodySmall);
    row->addWidget(label);
    auto* toggle = new AppSwitch(box);
    toggle->setObjectName(u"showNameSwitch"_s);
    const std::optional<Play>& play = m_plays->currentPlay();
    toggle->setChecked(play && play->showNameOnPlay);
    connect(toggle, &QAbstractButton::clicked, this, [this](bool checked) {
        if (m_plays) {
            m_plays->setShowNameOnPlay(checked);
        }
    });
    row->addWidget(toggle);
    return box;
}

QWidget* PlayDesignerScreen::nameButton(Layout layout, QWidget* parent)
{
    const AppTheme& theme = AppTheme::of(parent);
    const std::optional<Play>& play = m_plays->currentPlay();
    const bool placeholder = layout != Layout::portrait && (!play || play->name.isEmpty());
    auto* button = new DesignerTextButton(
        layout == Layout::portrait ? DesignerRules::portraitTitle(play) : DesignerRules::barName(play), parent);
    button->setObjectName(u"playName"_s);
    QFont font = theme.text.titleMedium;
    switch (layout) {
    case Layout::portrait:
        font = theme.text.titleLarge;
        button->setTrailingIcon(u"edit"_s, 16);
        break;
    case Layout::landscape:
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        break;
    case Layout::wide:
        font.setPixelSize(14);
        font.setWeight(QFont::Normal);
        button->setBoxColor(theme.colors.outlineVariant);
        break;
    }
    button->setTextFont(font);
    if (placeholder) {
        button->setTextColor(theme.colors.onSurfaceVariant);
    }
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(button, &QAbstractButton::clicked, this, [this] {
        QCoro::Task<void> renaming = _showRenameDialog();
        Q_UNUSED(renaming)
    });
    return button;
}

QWidget* PlayDesignerScreen::buildPortraitAppBar()
{
    const AppTheme& theme = AppTheme::of(this);
    const std::optional<Play>& play = m_plays->currentPlay();
    auto* barWidget = new QWidget();
    barWidget->setMinimumHeight(56);
    auto* row = new QHBoxLayout(barWidget);
    row->setContentsMargins(4, 4, 0, 4);
    row->setSpacing(2);
    auto* back = designerIconButton(u"backButton"_s, u"arrow_back"_s, {}, false, barWidget);
    connect(back, &QAbstractButton::clicked, this, [this] {
        QCoro::Task<void> leaving = _handleBackPressed();
        Q_UNUSED(leaving)
    });
    row->addWidget(back);
    row->addWidget(nameButton(Layout::portrait, barWidget), 1);
    if (!m_gameMode) {
        auto* save = designerIconButton(u"saveButton"_s, u"save"_s, u"Save Play"_s, false, barWidget);
        save->setEnabled(play.has_value() && !m_plays->isSaving());
        connect(save, &QAbstractButton::clicked, this, &PlayDesignerScreen::_showSaveDialog);
        row->addWidget(_wrapKey(TutorialKeys::Anchor::save, save));
    } else {
        auto* clear = designerIconButton(u"clearRoutesButton"_s, u"layers_clear"_s, u"Clear Routes"_s, false, barWidget);
        clear->setEnabled(play.has_value());
        connect(clear, &QAbstractButton::clicked, this, [this] { m_plays->clearRoutes(); });
        row->addWidget(clear);
    }
    if (m_lastBarState && m_lastBarState->hasSingleSelection) {
        auto* remove = designerIconButton(u"deleteSelectionButton"_s, u"delete"_s, u"Delete Selected"_s, false, barWidget);
        remove->setIconColor(theme.colors.error);
        connect(remove, &QAbstractButton::clicked, this, [this] { m_plays->deleteSelected(); });
        row->addWidget(remove);
    }
    auto* avatar = new AppAvatar(_getInitial(), 28, barWidget);
    avatar->setObjectName(u"accountAvatar"_s);
    avatar->setCursor(Qt::PointingHandCursor);
    row->addWidget(avatar);
    row->addSpacing(8);
    return barWidget;
}

QWidget* PlayDesignerScreen::buildShowNameBar()
{
    auto* barWidget = new QWidget();
    auto* row = new QHBoxLayout(barWidget);
    row->setContentsMargins(12, 0, 8, 0);
    row->addWidget(showNameSwitch(u"Show name on play"_s, barWidget));
    row->addStretch(1);
    const std::optional<Play>& play = m_plays->currentPlay();
    if ((!play || play->type != PlayType::formation) && m_plays->editorMode() != EditorMode::defense) {
        row->addWidget(_buildFormationDropdown());
    }
    return barWidget;
}

QWidget* PlayDesignerScreen::buildLandscapeTopBar()
{
    const AppTheme& theme = AppTheme::of(this);
    const std::optional<Play>& play = m_plays->currentPlay();
    const bool notDefense = m_plays->editorMode() != EditorMode::defense;
    const bool notFormation = !play || play->type != PlayType::formation;
    auto* barWidget = new QWidget();
    auto* row = new QHBoxLayout(barWidget);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);
    auto* back = designerIconButton(u"backButton"_s, u"arrow_back"_s, {}, true, barWidget);
    connect(back, &QAbstractButton::clicked, this, [this] {
        QCoro::Task<void> leaving = _handleBackPressed();
        Q_UNUSED(leaving)
    });
    row->addWidget(back);
    auto* flip = designerIconButton(u"flipButton"_s, u"swap_horiz"_s, u"Flip Play"_s, true, barWidget);
    flip->setEnabled(play.has_value());
    connect(flip, &QAbstractButton::clicked, this, [this] { m_plays->flipPlayHorizontally(); });
    if (!m_isTackle) {
        row->addWidget(nameButton(Layout::landscape, barWidget), 1);
        row->addWidget(showNameSwitch(u"Show"_s, barWidget));
        if (!m_gameMode) {
            auto* save = designerIconButton(u"saveButton"_s, u"save"_s, u"Save Play"_s, true, barWidget);
            save->setEnabled(play.has_value() && !m_plays->isSaving());
            connect(save, &QAbstractButton::clicked, this, &PlayDesignerScreen::_showSaveDialog);
            row->addWidget(_wrapKey(TutorialKeys::Anchor::save, save));
        } else {
            auto* clear = designerIconButton(u"clearRoutesButton"_s, u"layers_clear"_s, u"Clear Routes"_s, true, barWidget);
            clear->setEnabled(play.has_value());
            connect(clear, &QAbstractButton::clicked, this, [this] { m_plays->clearRoutes(); });
            row->addWidget(clear);
        }
        if (m_lastBarState && m_lastBarState->hasSingleSelection) {
            auto* remove =
                designerIconButton(u"deleteSelectionButton"_s, u"delete"_s, u"Delete Selected"_s, true, barWidget);
            remove->setIconColor(theme.colors.error);
            connect(remove, &QAbstractButton::clicked, this, [this] { m_plays->deleteSelected(); });
            row->addWidget(remove);
        }
        row->addWidget(flip);
        return barWidget;
    }
    if (!m_gameMode) {
        auto* save = designerIconButton(u"saveButton"_s, u"save"_s, u"Save Play"_s, true, barWidget);
        save->setEnabled(play.has_value() && !m_plays->isSaving());
        connect(save, &QAbstractButton::clicked, this, &PlayDesignerScreen::_showSaveDialog);
        row->addWidget(_wrapKey(TutorialKeys::Anchor::save, save));
        if (notDefense && notFormation) {
            auto* add = designerIconButton(u"newPlayButton"_s, u"add"_s, u"New Play"_s, true, barWidget);
            connect(add, &QAbstractButton::clicked, this, [this] {
                QCoro::Task<void> starting = _handleNewPlay();
                Q_UNUSED(starting)
            });
            row->addWidget(add);
        }
    }
    if (notDefense) {
        auto* defense = designerIconButton(u"defenseButton"_s, u"shield"_s, u"Defense"_s, true, barWidget);
        connect(defense, &QAbstractButton::clicked, this, [this] {
            QCoro::Task<void> stamping = _showDefenseStampModal();
            Q_UNUSED(stamping)
        });
        row->addWidget(defense);
    }
    auto* settings = designerIconButton(u"settingsButton"_s, u"settings"_s, u"Settings"_s, true, barWidget);
    connect(settings, &QAbstractButton::clicked, this, &PlayDesignerScreen::openAccount);
    row->addWidget(settings);
    if (notDefense && notFormation) {
        auto* field = designerIconButton(u"fieldSettingsButton"_s, u"grid_on"_s, u"Field Settings"_s, true, barWidget);
        connect(field, &QAbstractButton::clicked, this, [this] {
            QCoro::Task<void> sheet = _showFieldSettingsSheet();
            Q_UNUSED(sheet)
        });
        row->addWidget(field);
    }
    QWidget* name = nameButton(Layout::landscape, barWidget);
    name->setFixedWidth(180);
    row->addWidget(name);
    row->addWidget(flip);
    row->addStretch(1);
    return barWidget;
}

QWidget* PlayDesignerScreen::buildFormationBar()
{
    auto* barWidget = new QWidget();
    auto* row = new QHBoxLayout(barWidget);
    row->setContentsMargins(8, 0, 8, 0);
    const std::optional<Play>& play = m_plays->currentPlay();
    if ((!play || play->type != PlayType::formation) && m_plays->editorMode() != EditorMode::defense) {
        row->addWidget(_buildFormationDropdown());
    }
    row->addStretch(1);
    return barWidget;
}

QWidget* PlayDesignerScreen::buildWideTopBar()
{
    const std::optional<Play>& play = m_plays->currentPlay();
    const bool notDefense = m_plays->editorMode() != EditorMode::defense;
    const bool notFormation = !play || play->type != PlayType::formation;
    auto* barWidget = new QWidget();
    barWidget->setMinimumHeight(52);
    auto* row = new QHBoxLayout(barWidget);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(2);
    if (m_isTackle) {
        auto* back = designerIconButton(u"backButton"_s, u"arrow_back"_s, u"Back"_s, false, barWidget);
        connect(back, &QAbstractButton::clicked, this, [this] {
            QCoro::Task<void> leaving = _handleBackPressed();
            Q_UNUSED(leaving)
        });
        row->addWidget(back);
        if (!m_gameMode) {
            auto* save = designerIconButton(u"saveButton"_s, u"save"_s, u"Save Play"_s, false, barWidget);
            save->setEnabled(play.has_value() && !m_plays->isSaving());
            connect(save, &QAbstractButton::clicked, this, &PlayDesignerScreen::_showSaveDialog);
            row->addWidget(_wrapKey(TutorialKeys::Anchor::save, save));
            if (notDefense && notFormation) {
                auto* add = designerIconButton(u"newPlayButton"_s, u"add"_s, u"New Play"_s, false, barWidget);
                connect(add, &QAbstractButton::clicked, this, [this] {
                    QCoro::Task<void> starting = _handleNewPlay();
                    Q_UNUSED(starting)
                });
                row->addWidget(add);
            }
        }
        if (notDefense) {
            auto* defense = designerIconButton(u"defenseButton"_s, u"shield"_s, u"Defense"_s, false, barWidget);
            connect(defense, &QAbstractButton::clicked, this, [this] {
                QCoro::Task<void> stamping = _showDefenseStampModal();
                Q_UNUSED(stamping)
            });
            row->addWidget(defense);
        }
        auto* settings = designerIconButton(u"settingsButton"_s, u"settings"_s, u"Settings"_s, false, barWidget);
        connect(settings, &QAbstractButton::clicked, this, &PlayDesignerScreen::openAccount);
        row->addWidget(settings);
        if (notDefense && notFormation) {
            auto* field = designerIconButton(u"fieldSettingsButton"_s, u"grid_on"_s, u"Field Settings"_s, false, barWidget);
            connect(field, &QAbstractButton::clicked, this, [this] {
                QCoro::Task<void> sheet = _showFieldSettingsSheet();
                Q_UNUSED(sheet)
            });
            row->addWidget(field);
        }
        row->addSpacing(8);
    }
    row->addWidget(nameButton(Layout::wide, barWidget), 1);
    row->addSpacing(12);
    row->addWidget(showNameSwitch(u"Show"_s, barWidget));
    auto* flip = designerIconButton(u"flipButton"_s, u"swap_horiz"_s, u"Flip Play"_s, false, barWidget);
    flip->setEnabled(play.has_value());
    connect(flip, &QAbstractButton::clicked, this, [this] { m_plays->flipPlayHorizontally(); });
    row->addWidget(flip);
    if (notFormation && notDefense) {
        row->addSpacing(12);
        row->addWidget(_buildFormationDropdown());
    }
    return barWidget;
}

QWidget* PlayDesignerScreen::_buildMenuItem(const QString& iconName, const QString& text, std::function<void()> action)
{
    auto* item = new AppButton(text, AppButton::Variant::text);
    item->setObjectName(u"menu_"_s + text);
    item->setIconName(iconName);
    item->setIconSpacing(iconName == u"arrow_back"_s ? 6 : 8);
    item->setContentAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    item->setCornerRadius(0);
    QFont font = AppTheme::of(this).text.labelMedium;
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    item->setFont(font);
    item->setCustomColors(Qt::transparent, AppTheme::of(this).colors.onSurface);
    item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(item, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    return item;
}

QWidget* PlayDesignerScreen::buildSidebarMenu()
{
    const std::optional<Play>& play = m_plays->currentPlay();
    auto* menu = new QWidget();
    auto* column = new QVBoxLayout(menu);
    column->setContentsMargins(4, 0, 4, 4);
    column->setSpacing(0);
    column->addWidget(_buildMenuItem(u"arrow_back"_s, u"BACK"_s, [this] {
        QCoro::Task<void> leaving = _handleBackPressed();
        Q_UNUSED(leaving)
    }));
    column->addWidget(designerDivider(menu));
    if (!m_gameMode) {
        QWidget* save = _buildMenuItem(u"save"_s, u"SAVE"_s, [this] {
            // The entry stays tappable while a save runs, and then does nothing.
            if (m_plays && !m_plays->isSaving()) {
                _showSaveDialog();
            }
        });
        column->addWidget(_wrapKey(TutorialKeys::Anchor::save, save));
    } else {
        column->addWidget(_buildMenuItem(u"layers_clear"_s, u"CLEAR"_s, [this] { m_plays->clearRoutes(); }));
    }
    const bool notDefense = m_plays->editorMode() != EditorMode::defense;
    if (!m_gameMode && notDefense && (!play || play->type != PlayType::formation)) {
        column->addWidget(_buildMenuItem(u"add"_s, u"NEW PLAY"_s, [this] {
            QCoro::Task<void> starting = _handleNewPlay();
            Q_UNUSED(starting)
        }));
    }
    if (notDefense) {
        column->addWidget(_buildMenuItem(u"shield"_s, u"DEFENSE"_s, [this] {
            QCoro::Task<void> stamping = _showDefenseStampModal();
            Q_UNUSED(stamping)
        }));
    }
    column->addWidget(_buildMenuItem(u"settings"_s, u"SETTINGS"_s, [this] { openAccount(); }));
    return menu;
}

// ---- Keyboard ----

bool PlayDesignerScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        // A key event that nobody takes is offered to each ancestor in turn; it counts once, when
        // it reaches the focused control.
        auto* target = qobject_cast<QWidget*>(watched);
        if (target != nullptr && target == QApplication::focusWidget() && (target == this || isAncestorOf(target)) &&
            isVisible()) {
            _handleKeyEvent(static_cast<QKeyEvent*>(event));
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == u"accountAvatar"_s &&
               m_body != nullptr && m_body->isAncestorOf(qobject_cast<QWidget*>(watched))) {
        openAccount();
    }
    return QWidget::eventFilter(watched, event);
}

void PlayDesignerScreen::_handleKeyEvent(const QKeyEvent* event)
{
    // Key down only; typing in a text field keeps its own undo.
    if (m_plays == nullptr || event->isAutoRepeat() || !event->modifiers().testFlag(Qt::ControlModifier)) {
        return;
    }
    if (isTextInput(QApplication::focusWidget())) {
        return;
    }
    if (event->key() == Qt::Key_Z && m_plays->canUndo()) {
        m_plays->undo();
    } else if (event->key() == Qt::Key_Y && m_plays->canRedo()) {
        m_plays->redo();
    }
}

// ---- Leaving the play ----

QCoro::Task<bool> PlayDesignerScreen::_confirmUnsavedChanges()
{
    if (m_plays == nullptr) {
        co_return false;
    }
    if (m_plays->editorMode() == EditorMode::game || !m_plays->hasUnsavedChanges()) {
        co_return true;
    }
    QPointer<PlayDesignerScreen> self(this);
    auto* dialog =
        new AppDialog(u"Unsaved Changes"_s, u"You have unsaved changes. What would you like to do?"_s);
    dialog->setObjectName(u"unsavedChangesDialog"_s);
    dialog->setActionText(u"Save"_s);
    dialog->setResultProvider([] { return QVariant(u"save"_s); });
    dialog->addExtraAction(u"Discard"_s, u"discard"_s, true);
    const QVariant answer = co_await dialog->open(this);
    if (!self || m_plays == nullptr) {
        co_return false;
    }
    const QString choice = answer.toString();
    if (choice == u"save"_s) {
        QPointer<PlayProvider> plays = m_plays;
        try {
            co_await plays->saveCurrentPlay();
        } catch (const std::exception& error) {
            // The store keeps its own status; the screen stays as it is.
            std::fprintf(stderr, "[designer] save before leaving failed: %s\n", error.what());
            co_return false;
        }
        co_return static_cast<bool>(self);
    }
    if (choice == u"discard"_s) {
        // The edits are dropped from the open play, so they never come back with it.
        m_plays->discardChanges();
        co_return true;
    }
    co_return false;
}

QCoro::Task<void> PlayDesignerScreen::_guardedNavigate(std::function<void()> action)
{
    QPointer<PlayDesignerScreen> self(this);
    const bool goOn = co_await _confirmUnsavedChanges();
    if (!goOn || !self || !isVisible()) {
        co_return;
    }
    if (m_plays != nullptr && !m_plays->currentPlay()) {
        // A discarded play that was never stored is gone; the designer shows a fresh one.
        startPlayOfKind();
    }
    action();
}

void PlayDesignerScreen::openAccount()
{
    QCoro::Task<void> navigating = _guardedNavigate([this] {
        if (Navigator* navigator = Navigator::of(this)) {
            QCoro::Task<QVariant> account = navigator->pushNamed(u"/account"_s);
            Q_UNUSED(account)
        }
    });
    Q_UNUSED(navigating)
}

QCoro::Task<void> PlayDesignerScreen::_handleBackPressed()
{
    QPointer<PlayDesignerScreen> self(this);
    const bool goOn = co_await _confirmUnsavedChanges();
    if (!goOn || !self) {
        co_return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->removeRoute(this);
    }
}

QCoro::Task<void> PlayDesignerScreen::_handleNewPlay()
{
    QPointer<PlayDesignerScreen> self(this);
    const bool goOn = co_await _confirmUnsavedChanges();
    if (!goOn || !self || m_plays == nullptr) {
        co_return;
    }
    startPlayOfKind();
}
