/*
 * Shows one play as a card whose whole look is kept in a single pixmap. Setters that change the
 * look call dropPicture(), which empties the pixmap and schedules a repaint; the next
 * preparePicture(), called by the grid ahead of time or by paintEvent(), builds it again through
 * paintPicture(). When the renderer has no thumbnail yet, its cache key is remembered, and
 * thumbnailsReady() or requestMissingThumbnail() drops the picture once the thumbnail can be had.
 * Mouse and keyboard input ends in the owner's callbacks, with a timer telling a long press from a
 * tap.
 */
#include "playbook_play_card.h"

#include <app/render/box_shadow.h>
#include <app/render/thumbnail_painter.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/kit_paint.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/play_thumbnail_renderer.h>
#include <app/widgets/tag_pill.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleHints>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCardNameGap = 4;
constexpr int kCardPillGap = 4;

// Used both to measure and to draw the name, since the bold face of a checked card elides earlier.
// The font comes from the light theme whatever theme is active; only the colours follow the active
// one.
QFont cardNameFont(bool selected)
{
    QFont font = AppTheme::light().text.labelMedium;
    font.setPixelSize(PlaybookPlayCard::kNamePixels);
    font.setWeight(selected ? QFont::Bold : QFont::Medium);
    return font;
}

} // namespace

// The content key is computed from m_play, not from the moved-from parameter; this relies on
// m_play being declared before m_contentKey. The shadow cache is not owned and must outlive the
// card.
PlaybookPlayCard::PlaybookPlayCard(Play play, BoxShadowCache* shadows, QWidget* parent)
    : QWidget(parent), m_play(std::move(play)), m_contentKey(ThumbnailPainter::contentKey(m_play)), m_shadows(shadows)
{
    setObjectName(u"playCard"_s);
    setFocusPolicy(Qt::StrongFocus);
    // The picture covers every pixel: nothing beneath the card needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pressTimer.setSingleShot(true);
    m_pressTimer.setInterval(QApplication::styleHints()->mousePressAndHoldInterval());
    connect(&m_pressTimer, &QTimer::timeout, this, [this] {
        if (m_pressing && !m_editMode && onLongPress) {
            // Set before the callback runs, so that the release ending this press is not taken for
            // a tap as well.
            m_longPressed = true;
            onLongPress();
        }
    });
    setAccessibleName(m_play.name);
}

// The play is replaced even when it looks the same, because callers read the rest of it through
// play(). The picture is dropped only for a change it would show: a different second tag, for
// instance, keeps it.
void PlaybookPlayCard::setPlay(Play play)
{
    const size_t contentKey = ThumbnailPainter::contentKey(play);
    const bool nameChanged = play.name != m_play.name;
    const auto firstTag = [](const Play& of) { return of.tags.isEmpty() ? PlayTag{} : of.tags.first(); };
    const PlayTag oldTag = firstTag(m_play);
    const PlayTag newTag = firstTag(play);
    // A play without tags is compared as a default PlayTag, so the isEmpty() test is what
    // separates "no tag" from a tag whose name and colour are the defaults.
    const bool looksSame = !nameChanged && contentKey == m_contentKey && oldTag.name == newTag.name &&
                           oldTag.color == newTag.color && m_play.tags.isEmpty() == play.tags.isEmpty();
    m_play = std::move(play);
    m_contentKey = contentKey;
    if (nameChanged) {
        setAccessibleName(m_play.name);
    }
    if (!looksSame) {
        dropPicture();
    }
}

// Checking a card widens the border from 1 to 2, which shrinks the thumbnail, so the new picture
// needs a thumbnail of another size and key.
void PlaybookPlayCard::setSelected(bool selected)
{
    if (selected != m_selected) {
        m_selected = selected;
        dropPicture();
    }
}

void PlaybookPlayCard::setEditMode(bool editMode)
{
    if (editMode != m_editMode) {
        m_editMode = editMode;
        // A press begun before the switch must not turn into a long press after it. m_pressing
        // stays set, so its release can still count as a tap.
        m_pressTimer.stop();
        dropPicture();
    }
}

void PlaybookPlayCard::setNameColor(const QColor& color)
{
    if (color != m_nameColor) {
        m_nameColor = color;
        dropPicture();
    }
}

void PlaybookPlayCard::setTagShown(bool shown)
{
    if (shown != m_tagShown) {
        m_tagShown = shown;
        dropPicture();
    }
}

void PlaybookPlayCard::setEmptyNameText(const QString& text)
{
    if (text != m_emptyNameText) {
        m_emptyNameText = text;
        dropPicture();
    }
}

// Repainting is only scheduled, so several setters in a row cost one new picture. The key is
// cleared too, so that a thumbnail finished for the former look does not match this card.
void PlaybookPlayCard::dropPicture()
{
    m_picture = QPixmap();
    m_missingThumbnailKey.clear();
    update();
}

void PlaybookPlayCard::setThumbnailRenderer(PlayThumbnailRenderer* renderer)
{
    if (renderer != m_renderer) {
        m_renderer = renderer;
        dropPicture();
    }
}

// The renderer's news may concern other cards, so the picture is dropped only when the cache holds
// the very key this card waits for; otherwise it goes on waiting.
void PlaybookPlayCard::thumbnailsReady()
{
    QPixmap found;
    if (!m_missingThumbnailKey.isEmpty() && QPixmapCache::find(m_missingThumbnailKey, &found)) {
        dropPicture();
    }
}

void PlaybookPlayCard::requestMissingThumbnail()
{
    if (m_missingThumbnailKey.isEmpty() || !m_renderer) {
        return;
    }
    const QRect thumbnail = thumbnailRect();
    // Size, ratio and radius must equal those paintPicture() uses, or the renderer would draw a
    // thumbnail under a key this card does not wait for.
    const QPixmap picture = m_renderer->picture(m_play, m_contentKey, FieldMode::defaultMode, thumbnail.size(),
                                                devicePixelRatioF(), std::max(0.0, kPreviewRadius - borderWidth()));
    if (!picture.isNull()) {
        dropPicture();
    }
}

QPixmap PlaybookPlayCard::thumbnailPicture(QSize size, qreal ratio, double cornerRadius)
{
    if (!m_renderer) {
        return PlayThumbnail::cachedPicture(m_play, m_contentKey, FieldMode::defaultMode, size, ratio, cornerRadius);
    }
    QPixmap picture = m_renderer->picture(m_play, m_contentKey, FieldMode::defaultMode, size, ratio, cornerRadius);
    // An empty size leaves no key: a card too small for a thumbnail would otherwise count as
    // waiting for one.
    if (picture.isNull() && !size.isEmpty()) {
        m_missingThumbnailKey = PlayThumbnail::pictureKey(m_contentKey, FieldMode::defaultMode, size, ratio, cornerRadius);
    }
    return picture;
}

// Sizes are compared in device pixels, so a new pixel ratio makes the picture stale without any
// event: a 150 pixel side at ratio 1.5 needs 225. preparePicture() must round in the same way, or
// the picture would never match and each paint would build it again.
bool PlaybookPlayCard::hasPicture() const
{
    return !m_picture.isNull() && m_picture.size() == (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void PlaybookPlayCard::preparePicture()
{
    if (hasPicture() || width() <= 0 || height() <= 0) {
        return;
    }
    const qreal ratio = devicePixelRatioF();
    m_picture = QPixmap((QSizeF(size()) * ratio).toSize());
    m_picture.setDevicePixelRatio(ratio);
    // Opaque: laid on the colour the card stands on.
    QColor behind = palette().color(backgroundRole());
    // The widget promises to paint opaquely, so a translucent background colour must not leave
    // see-through pixels.
    behind.setAlpha(255);
    m_picture.fill(behind);
    // Cleared before painting, because paintPicture() sets it again if the thumbnail is still
    // missing.
    m_missingThumbnailKey.clear();
    QPainter painter(&m_picture);
    paintPicture(painter);
}

// A card of 160 by 160 gives a box at (2, 28) of 156 by 126.
QRect PlaybookPlayCard::previewRect() const
{
    const int top = kHeaderHeight + kHeaderGap;
    // Room for the shadow below and at the sides.
    return QRect(2, top, std::max(0, width() - 4), std::max(0, height() - top - 6));
}

// The pill takes at most half the card: on a card 160 wide, a pill of 100 is cut to 80 and starts
// at 160 - 80 - 2 = 78. A null rectangle means there is no pill, which nameRect() and
// paintPicture() test for.
QRect PlaybookPlayCard::pillRect() const
{
    if (!m_tagShown || m_play.tags.isEmpty()) {
        return {};
    }
    const QSize pill = TagPill::pillSize(m_play.tags.first().name);
    const int maxWidth = std::max(0, width() / 2);
    const int pillWidth = std::min(pill.width(), maxWidth);
    return QRect(width() - pillWidth - 2, (kHeaderHeight - pill.height()) / 2, pillWidth, pill.height());
}

QRect PlaybookPlayCard::thumbnailRect() const
{
    const int inset = static_cast<int>(borderWidth());
    return previewRect().adjusted(inset, inset, -inset, -inset);
}

// The name gets what the check box and pill leave. With the pill starting at 78 it runs from 2 to
// 74; in edit mode it starts at 2 + 24 + 4 = 30.
QRect PlaybookPlayCard::nameRect() const
{
    int left = 2;
    if (m_editMode) {
        left += kCheckboxSize + kCardNameGap;
    }
    const QRect pill = pillRect();
    const int right = pill.isNull() ? width() - 2 : pill.left() - kCardPillGap;
    return QRect(left, 0, std::max(0, right - left), kHeaderHeight);
}

void PlaybookPlayCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    dropPicture();
}

void PlaybookPlayCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new theme arrives as a new palette (a new pixel ratio shows in hasPicture's size check).
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        dropPicture();
    }
}

void PlaybookPlayCard::focusInEvent(QFocusEvent* event)
{
    kit_paint::noteFocusIn(this, event->reason());
    QWidget::focusInEvent(event);
}

void PlaybookPlayCard::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // The focus ring is painted over the picture and is not part of it, so a repaint is enough and
    // the picture is kept.
    update();
}

void PlaybookPlayCard::paintEvent(QPaintEvent*)
{
    // Does nothing when the grid has already prepared the picture.
    preparePicture();
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
    // Round the preview box, over its border and shadow.
    kit_paint::paintFocusRing(painter, this, QRectF(previewRect()).adjusted(-2, -2, 2, 2), kPreviewRadius + 2);
}

// Draws in logical coordinates, as the pixmap carries the pixel ratio. The preview is built in
// layers: shadow, border, white box, thumbnail.
void PlaybookPlayCard::paintPicture(QPainter& painter)
{
    const AppTheme& theme = AppTheme::of(this);
    painter.setRenderHint(QPainter::Antialiasing);

    if (m_editMode) {
        const QRectF box(2, (kHeaderHeight - kCheckboxSize) / 2.0, kCheckboxSize, kCheckboxSize);
        const QColor color = m_selected ? theme.colors.primary : theme.colors.onSurfaceVariant;
        MaterialIcons::paint(&painter, box, m_selected ? u"check_box"_s : u"check_box_outline_blank"_s, color);
    }

    const QRect name = nameRect();
    QColor nameColor = theme.colors.onSurface;
    if (m_selected) {
        nameColor = theme.colors.primary;
    } else if (m_nameColor.isValid()) {
        nameColor = m_nameColor;
    }
    painter.setFont(cardNameFont(m_selected));
    painter.setPen(nameColor);
    const QString& shownName = m_play.name.isEmpty() ? m_emptyNameText : m_play.name;
    const QString elided = painter.fontMetrics().elidedText(shownName, Qt::ElideRight, name.width());
    painter.drawText(name, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, elided);

    const QRect pill = pillRect();
    if (!pill.isNull()) {
        painter.save();
        // pillRect() may be narrower than the pill's natural size, so whatever would stick out is
        // cut off. The restore below keeps the clip from hiding the preview.
        painter.setClipRect(pill);
        TagPill::paintPill(painter, QRectF(pill), m_play.tags.first());
        painter.restore();
    }

    const QRectF preview = previewRect();
    if (preview.width() > 0 && preview.height() > 0) {
        BoxShadow{QColor(0, 0, 0, 13), QPointF(0, 2), 4.0, 0.0}.paint(painter, m_shadows, preview.center(),
                                                                      BoxShadow::Shape::roundedRect, preview.size(),
                                                                      kPreviewRadius);
        const double border = borderWidth();
        painter.setPen(Qt::NoPen);
        // The border is a filled shape with a smaller white one on top. The inner radius is
        // reduced by the border, 8 to 7 or 6, so that both curves stay concentric.
        painter.setBrush(m_selected ? theme.colors.primary : theme.roles.previewBorder);
        painter.drawRoundedRect(preview, kPreviewRadius, kPreviewRadius);
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(preview.adjusted(border, border, -border, -border), kPreviewRadius - border,
                                kPreviewRadius - border);
        const QRect thumbnail = thumbnailRect();
        const QPixmap picture = thumbnailPicture(thumbnail.size(), painter.device()->devicePixelRatioF(),
                                                 std::max(0.0, kPreviewRadius - border));
        if (!picture.isNull()) {
            painter.drawPixmap(thumbnail.topLeft(), picture);
        }
    }
}

void PlaybookPlayCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressing = true;
        m_longPressed = false;
        m_pressPosition = event->position().toPoint();
        if (!m_editMode && onLongPress) {
            m_pressTimer.start();
        }
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        m_pressTimer.stop();
        // A right press also cancels a left press in progress, whose release then runs no tap.
        m_pressing = false;
        if (!m_editMode && onSecondaryTap) {
            onSecondaryTap(event->globalPosition().toPoint());
        }
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// Moving too far rules out the long press only; a release inside the card is still a tap. The
// distance adds both axes: with a limit of 10, a move of 6 across and 5 down passes it.
void PlaybookPlayCard::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressing && (event->position().toPoint() - m_pressPosition).manhattanLength() >
                          QApplication::styleHints()->startDragDistance()) {
        m_pressTimer.stop();
    }
    QWidget::mouseMoveEvent(event);
}

void PlaybookPlayCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressing) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_pressing = false;
    m_pressTimer.stop();
    // The state is reset before onTap runs, so the callback finds the card ready for a new press.
    // A release outside the card runs nothing.
    const bool wasLongPress = m_longPressed;
    m_longPressed = false;
    if (!wasLongPress && rect().contains(event->position().toPoint()) && onTap) {
        onTap();
    }
}

void PlaybookPlayCard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (onTap) {
            onTap();
        }
        // Returning without the base class keeps the event accepted, so the parent does not handle
        // these keys too, even when onTap is not set.
        return;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

void PlaybookPlayCard::contextMenuEvent(QContextMenuEvent* event)
{
    // The right button is handled on its press; this is the keyboard's menu key.
    if (event->reason() != QContextMenuEvent::Keyboard || m_editMode || !onSecondaryTap) {
        event->accept();
        return;
    }
    // A key press has no pointer position, so the middle of the preview box stands in for it.
    onSecondaryTap(mapToGlobal(previewRect().center()));
}
