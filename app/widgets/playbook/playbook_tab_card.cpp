/*
 * Draws one card from a Play it holds by value: the card paints its body, border and name itself,
 * while the thumbnail and corner buttons are child widgets that placeChildren() lays out on each
 * resize. New data comes in through setPlay() and setDefault(), which return early when nothing
 * changed and otherwise update both the children and the painted parts. Input goes out as signals
 * only; the card never changes its own play or default mark in answer to a click.
 */
#include "playbook_tab_card.h"

#include <app/models/field_mode.h>
#include <app/models/playbook_tabs.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/play_thumbnail.h>

#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTabCardPadding = 8;
constexpr int kTabCardIconSize = 16;

AppIconButton* cornerButton(const QString& icon, const QString& tooltip, const QString& name, QWidget* parent)
{
    auto* button = new AppIconButton(icon, tooltip, parent);
    button->setObjectName(name);
    button->setVariant(AppIconButton::Variant::tonal);
    button->setButtonSize(PlaybookTabCard::kCornerButtonSize);
    button->setIconSize(kTabCardIconSize);
    // The button can be reached with Tab but does not itself take the focus from a click.
    button->setFocusPolicy(Qt::TabFocus);
    // A soft shadow sets the small button off from the light field under it.
    auto* shadow = new QGraphicsDropShadowEffect(button);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    shadow->setColor(QColor(0, 0, 0, 90));
    button->setGraphicsEffect(shadow);
    return button;
}

} // namespace

PlaybookTabCard::PlaybookTabCard(Play play, Star star, QWidget* parent) : QWidget(parent), m_play(std::move(play))
{
    // Reads m_play because the parameter has been moved from. setPlay() does not renew this name,
    // so a card has to stay with the same item.
    setObjectName(u"tabCard_"_s + m_play.id);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(shownName());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_thumbnail = new PlayThumbnail(m_play, FieldMode::defaultMode, this);
    // 12 - 8 / 2.0 gives a radius of 8: the picture lies inside the card, so its corners are
    // tighter than the card's.
    m_thumbnail->setCornerRadius(kCardRadius - kTabCardPadding / 2.0);
    // Mouse events pass through the picture to the card, so a click there reaches
    // mouseReleaseEvent(). The attribute covers a widget's children too, which is why the buttons
    // are children of the card and not of the thumbnail.
    m_thumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the thumbnail, so the buttons are stacked above it.
    m_delete = cornerButton(u"delete"_s, u"Delete"_s, u"tabCardDelete"_s, this);
    connect(m_delete, &AppIconButton::clicked, this, &PlaybookTabCard::deleteRequested);
    if (star == Star::offered) {
        m_star = cornerButton(u"star_border"_s, u"Default formation"_s, u"tabCardStar"_s, this);
        connect(m_star, &AppIconButton::clicked, this, &PlaybookTabCard::starToggled);
    }
    applyThemeColors();
}

int PlaybookTabCard::heightForWidth(int width) const
{
    return static_cast<int>(std::lround(width / playbook_tabs::kCellAspect));
}

QSize PlaybookTabCard::sizeHint() const
{
    constexpr int kHintWidth = 200;
    // Takes the height from heightForWidth(), so the hint keeps the same proportions as a laid-out
    // cell.
    return {kHintWidth, heightForWidth(kHintWidth)};
}

QString PlaybookTabCard::shownName() const
{
    return playbook_tabs::cardName(m_play.name);
}

void PlaybookTabCard::setPlay(const Play& play)
{
    if (play == m_play) {
        return;
    }
    m_play = play;
    setAccessibleName(shownName());
    // The thumbnail keeps its own drawing and must be given the play separately; update() below
    // repaints only what the card paints, such as the name.
    m_thumbnail->setPlay(m_play);
    update();
}

void PlaybookTabCard::setDefault(bool isDefault)
{
    if (m_default == isDefault) {
        return;
    }
    m_default = isDefault;
    // Swaps the star's icon and colour; the border is painted by the card and needs the update().
    // A card without a star still gets the border.
    applyThemeColors();
    update();
}

// Sets the star's icon along with its colour, since both depend on m_default. Needs m_delete to
// exist; m_star may be null.
void PlaybookTabCard::applyThemeColors()
{
    const AppTheme& theme = AppTheme::of(this);
    const ColorScheme& c = theme.colors;
    m_delete->setIconColor(c.error);
    if (m_star != nullptr) {
        m_star->setIconName(m_default ? u"star"_s : u"star_border"_s);
        m_star->setIconColor(m_default ? theme.roles.defaultFormation : c.onSurfaceVariant);
    }
}

void PlaybookTabCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyThemeColors();
    }
}

void PlaybookTabCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

void PlaybookTabCard::placeChildren()
{
    // A card of 200 x 125 gives a preview at (8, 8) of 184 x 85, as 125 - 8 - 32 = 85. Below a
    // height of 40 the preview's height stays 0 instead of going negative.
    const QRect preview(kTabCardPadding, kTabCardPadding, width() - 2 * kTabCardPadding,
                        std::max(0, height() - kTabCardPadding - kNameLineHeight));
    m_thumbnail->setGeometry(preview);
    m_delete->setGeometry(preview.left() + kCornerButtonInset, preview.top() + kCornerButtonInset, kCornerButtonSize,
                          kCornerButtonSize);
    if (m_star != nullptr) {
        // QRect::right() is the last pixel inside, hence the + 1. With the preview above, right()
        // is 191 and the star starts at 191 - 6 - 28 + 1 = 158; it ends 6 pixels before the
        // preview's edge, matching the delete button.
        m_star->setGeometry(preview.right() - kCornerButtonInset - kCornerButtonSize + 1,
                            preview.top() + kCornerButtonInset, kCornerButtonSize, kCornerButtonSize);
    }
}

void PlaybookTabCard::paintEvent(QPaintEvent* /*event*/)
{
    const AppTheme& theme = AppTheme::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so half of the 2 wide border is kept inside the widget and not
    // clipped. The thin outline uses the same box, so the body keeps its size when the default
    // changes.
    const qreal inset = kDefaultBorderWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath shape;
    shape.addRoundedRect(box, kCardRadius, kCardRadius);
    painter.fillPath(shape, theme.colors.surfaceContainerLow);
    if (m_default) {
        painter.setPen(QPen(theme.roles.defaultFormation, kDefaultBorderWidth));
    } else {
        painter.setPen(QPen(theme.colors.outlineVariant, 1));
    }
    painter.drawPath(shape);

    QFont nameFont = theme.text.titleSmall;
    nameFont.setWeight(QFont::DemiBold);
    painter.setFont(nameFont);
    painter.setPen(theme.colors.onSurface);
    // Leaves 12 pixels free on both sides: at width 200 the name gets 200 - 16 - 8 = 176 and is
    // elided beyond that.
    const QRect nameRect(kTabCardPadding + 4, height() - kNameLineHeight, width() - 2 * kTabCardPadding - 8,
                         kNameLineHeight);
    painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetrics(nameFont).elidedText(shownName(), Qt::ElideRight, nameRect.width()));
    kit_paint::paintFocusRing(painter, this, QRectF(rect()), kCardRadius);
}

void PlaybookTabCard::focusInEvent(QFocusEvent* event)
{
    kit_paint::noteFocusIn(this, event->reason());
    QWidget::focusInEvent(event);
}

void PlaybookTabCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget that took the press also gets the release, wherever the pointer is by then, so
    // dragging off the card before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit opened();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PlaybookTabCard::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit opened();
        return;
    }
    // Other keys go to the base class, which ignores them, so they travel on to the parent.
    QWidget::keyPressEvent(event);
}
