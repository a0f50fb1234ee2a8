/*
 * Builds a page that offers two modes as cards and hands each click to a controller command. The
 * constructor creates the widgets, colours them and then calls attach(), which needs both cards to
 * exist. The controller answers with playbookRequested, on which openPlaybook() replaces this
 * page. Resizes of the card area reach updateCardDirection() through an event filter, which picks
 * row or column and sets the card heights. Palette changes run applyThemeColors() again over the
 * labels collected during construction.
 */
#include "mode_picker_screen.h"

#include <app/controllers/mode_picker_controller.h>
#include <app/navigation/navigator.h>
#include <app/providers/app_mode_provider.h>
#include <app/providers/provider_registry.h>
#include <app/screens/playbook_screen.h>
#include <app/screens/tackle_playbook_screen.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_card.h>
#include <app/widgets/centered_scroll_column.h>
#include <app/widgets/command_binding.h>
#include <app/widgets/tinted_svg_icon.h>
#include <app/widgets/view_task.h>

#include <QAction>
#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCardGap = 16;
constexpr int kIconTileSize = 72;
constexpr int kCardIconSize = 40;

const QString kModePickerOpenFailed = u"Couldn't open: "_s;

struct CardContent {
    AppMode mode;
    QString icon;
    QColor accent;
    QString title;
    QString text;
};

// Draws in logical coordinates on a pixmap with enough physical pixels for the screen: at a ratio
// of 2 it holds 144 by 144 pixels and still takes up 72 by 72 in the layout.
QPixmap iconTile(const QString& iconName, const QColor& accent, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(kIconTileSize, kIconTileSize) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new QPixmap has undefined content, so without this the corners outside the rounded square
    // could show stray pixels.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::withOpacity(accent, 0.15));
    painter.drawRoundedRect(QRectF(0, 0, kIconTileSize, kIconTileSize), 18, 18);
    // Centres the icon in the tile: (72 - 40) / 2 = 16 on each side.
    const qreal inset = (kIconTileSize - kCardIconSize) / 2.0;
    MaterialIcons::paint(&painter, QRectF(inset, inset, kCardIconSize, kCardIconSize), iconName, accent);
    return pixmap;
}

} // namespace

ModePickerScreen::ModePickerScreen(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"ModePickerScreen"_s);
    // Only fonts are taken from the light theme; the colours below come from AppTheme::of(this).
    const AppTheme& fonts = AppTheme::light();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* layout = addCenteredScrollColumn(this, outer, kMaxContentWidth, QMargins(24, 32, 24, 32));
    QWidget* column = layout->parentWidget();
    // Together with the stretch at the end of the column, this centres the content vertically when
    // there is height to spare.
    layout->addStretch(1);

    auto* icon = new TintedSvgIcon(u":/assets/images/GridwrightIcon.svg"_s, QSize(160, 160), column);
    icon->setObjectName(u"modePickerIcon"_s);
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto* title = new QLabel(u"Choose your game"_s, column);
    title->setObjectName(u"modePickerTitle"_s);
    QFont titleFont = fonts.text.headlineMedium;
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addSpacing(32);

    m_cardArea = new QWidget(column);
    m_cardLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_cardArea);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(kCardGap);
    // The area is watched rather than the screen, because the direction depends on the width the
    // cards really get, after the column's margins. updateCardDirection() dereferences both cards,
    // so they must exist before the first resize event is delivered.
    m_cardArea->installEventFilter(this);
    layout->addWidget(m_cardArea);

    const CardContent cards[] = {
        {AppMode::flag, u"flag"_s, AppTheme::of(this).roles.flagMode, u"Flag / 7on7"_s,
         u"Routes, formations, and playbooks for flag football leagues"_s},
        {AppMode::tackle, u"shield"_s, AppTheme::of(this).roles.tackleMode, u"Tackle"_s,
         u"Full 11-on-11 with offensive line and blocking"_s},
    };
    for (const CardContent& spec : cards) {
        const QColor& accent = spec.accent;
        auto* card = new AppCard(AppCard::Variant::outlined, m_cardArea);
        card->setObjectName(spec.mode == AppMode::flag ? u"flagModeCard"_s : u"tackleModeCard"_s);
        card->setAccessibleName(spec.title);
        card->setClickable(true);
        card->setCornerRadius(20);
        card->setCustomColors(QColor(), AppTheme::withOpacity(accent, 0.7), 2.0);
        card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        auto* cardLayout = new QVBoxLayout(card);
        cardLayout->setContentsMargins(24, 28, 24, 28);
        cardLayout->setSpacing(0);
        auto* tile = new QLabel(card);
        tile->setPixmap(iconTile(spec.icon, accent, devicePixelRatioF()));
        tile->setFixedSize(kIconTileSize, kIconTileSize);
        cardLayout->addWidget(tile, 0, Qt::AlignHCenter);
        cardLayout->addSpacing(16);
        auto* cardTitle = new QLabel(spec.title, card);
        QFont cardTitleFont = fonts.text.titleLarge;
        cardTitleFont.setWeight(QFont::Bold);
        cardTitle->setFont(cardTitleFont);
        cardTitle->setAlignment(Qt::AlignCenter);
        cardLayout->addWidget(cardTitle);
        cardLayout->addSpacing(8);
        auto* cardText = new QLabel(spec.text, card);
        cardText->setFont(fonts.text.bodyMedium);
        cardText->setWordWrap(true);
        cardText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        cardLayout->addWidget(cardText);
        // Takes up the spare height of the shorter card, so that its content stays at the top when
        // both cards are made equally tall.
        cardLayout->addStretch(1);
        // Collected here so that applyThemeColors() can colour it now and after a palette change.
        m_secondaryTexts.append(cardText);
        m_cardLayout->addWidget(card, 1);
        (spec.mode == AppMode::flag ? m_flagCard : m_tackleCard) = card;
    }
    // Has to follow the loop, which sets both card pointers.
    setTabOrder(m_flagCard, m_tackleCard);

    layout->addSpacing(32);
    m_note = new QLabel(u"You can switch modes from the home screen"_s, column);
    m_note->setObjectName(u"modePickerNote"_s);
    m_note->setFont(fonts.text.bodyMedium);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_secondaryTexts.append(m_note);
    layout->addWidget(m_note);
    layout->addStretch(1);

    // Focus given to the screen lands on the flag card, the first in the tab order.
    setFocusProxy(m_flagCard);
    applyThemeColors();
    attach();
}

bool ModePickerScreen::cardsSideBySide() const
{
    return m_cardLayout->direction() == QBoxLayout::LeftToRight;
}

void ModePickerScreen::attach()
{
    m_controller = new ModePickerController(nullptr, this);
    // Passed as a callable instead of a pointer, so that the lookup can run from this screen when
    // the controller needs the provider rather than during construction.
    m_controller->locateModesWith([this] { return ProviderRegistry::lookup<AppModeProvider>(this); });
    connect(m_flagCard, &AppCard::clicked, m_controller->command(u"chooseFlag"_s), &QAction::trigger);
    connect(m_tackleCard, &AppCard::clicked, m_controller->command(u"chooseTackle"_s), &QAction::trigger);
    connect(m_controller, &ModePickerController::playbookRequested, this, &ModePickerScreen::openPlaybook);
    bindScreenMessages(this, m_controller);
}

void ModePickerScreen::openPlaybook(AppMode mode)
{
    Navigator* navigator = Navigator::of(this);
    // Checked before a playbook is created, so that no page is left without an owner when there is
    // no navigator.
    if (navigator == nullptr) {
        return;
    }
    QWidget* playbook = mode == AppMode::tackle ? static_cast<QWidget*>(new TacklePlaybookScreen())
                                                : static_cast<QWidget*>(new PlaybookScreen());
    detachViewTask(this, navigator->pushReplacement(playbook), kModePickerOpenFailed);
}

bool ModePickerScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The resize is only observed: the event goes on to the base class and the card area handles
    // it as usual.
    if (watched == m_cardArea && event->type() == QEvent::Resize) {
        updateCardDirection();
    }
    return QWidget::eventFilter(watched, event);
}

void ModePickerScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // This does not call itself again: the palettes it sets belong to the labels, so their
        // change events go to the labels and not to this screen.
        applyThemeColors();
    }
}

// Chooses the direction from the area's width, then fixes the card heights for the width each card
// will have. At 516 pixels the cards stand side by side, each (516 - 16) / 2 = 250 wide; at 400
// they are stacked and each takes the full 400.
void ModePickerScreen::updateCardDirection()
{
    const int available = m_cardArea->width();
    const bool sideBySide = available >= kSideBySideMinWidth;
    const auto direction = sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_cardLayout->direction() != direction) {
        m_cardLayout->setDirection(direction);
    }
    // Wrapped texts need their height for the width they get; side by side both cards take the
    // taller one's, so that they stay equal.
    const int cardWidth = sideBySide ? (available - kCardGap) / 2 : available;
    int height = 0;
    for (AppCard* card : {m_flagCard, m_tackleCard}) {
        height = qMax(height, card->layout()->totalHeightForWidth(cardWidth));
    }
    for (AppCard* card : {m_flagCard, m_tackleCard}) {
        const int wanted = sideBySide ? height : card->layout()->totalHeightForWidth(cardWidth);
        // A height that already fits is left alone, so the new layout pass that a changed minimum
        // causes settles instead of setting it again.
        if (card->minimumHeight() != wanted) {
            card->setMinimumHeight(wanted);
        }
    }
}

void ModePickerScreen::applyThemeColors()
{
    const QColor secondary = AppTheme::of(this).colors.onSurfaceVariant;
    for (QLabel* label : std::as_const(m_secondaryTexts)) {
        // Starts from the label's own palette and changes one role, so that its other colours stay
        // as they are.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, secondary);
        label->setPalette(palette);
    }
}
