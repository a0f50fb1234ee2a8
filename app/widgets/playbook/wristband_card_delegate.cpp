/*
 * Paints the cards of a print picker straight from the model, without a widget per card. For each
 * index paint() reads the play, print number and lock, asks the shared renderer for a thumbnail
 * and draws the name, tag pill, badge and focus frame around it. The renderer is asked with a
 * content key, which is remembered per row so that repainting does not compute it again.
 * setModel() has to name the model for this to work, since it connects the signals that drop
 * outdated keys.
 */
#include "wristband_card_delegate.h"

#include <app/controllers/playbook/print_picker_model.h>
#include <app/render/thumbnail_painter.h>
#include <app/theme/app_theme.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/play_thumbnail_renderer.h>
#include <app/widgets/tag_pill.h>

#include <QAbstractItemView>
#include <QPainter>

#include <algorithm>

namespace {

// The height of the row under the thumbnail: the name, and the tag pill when there is one. The
// fonts are the same for every card: measured once.
int bottomRowHeight(bool tagged)
{
    static const int name = QFontMetrics(AppTheme::light().text.labelSmall).height();
    static const int withPill = std::max(name, TagPill::pillSize(QStringLiteral("Tag")).height());
    return tagged ? withPill : name;
}

constexpr int kRowSpacing = 2;

} // namespace

WristbandCardDelegate::WristbandCardDelegate(PlayThumbnailRenderer* renderer, QObject* parent)
    : QStyledItemDelegate(parent), m_renderer(renderer)
{
}

void WristbandCardDelegate::setModel(const PrintPickerModel* model)
{
    if (m_model != nullptr) {
        // Drops every connection from the old model to this delegate, so its changes can't clear
        // keys that belong to the new one. Setting the same model again therefore doesn't connect
        // it twice.
        disconnect(m_model, nullptr, this, nullptr);
    }
    m_model = model;
    m_contentKeys.clear();
    if (model == nullptr) {
        return;
    }
    // A row's play changes only with dataChanged; rows that come, go or move shift the others.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& first, const QModelIndex& last) {
        // The last row is included: a change of rows 3 to 5 drops the keys 3, 4 and 5 and keeps
        // the others.
        for (int row = first.row(); row <= last.row(); ++row) {
            m_contentKeys.remove(row);
        }
    });
    const auto forgetAll = [this] { m_contentKeys.clear(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, forgetAll);
    connect(model, &QAbstractItemModel::rowsRemoved, this, forgetAll);
    connect(model, &QAbstractItemModel::rowsMoved, this, forgetAll);
    connect(model, &QAbstractItemModel::layoutChanged, this, forgetAll);
    connect(model, &QAbstractItemModel::modelReset, this, forgetAll);
}

size_t WristbandCardDelegate::contentKeyAt(const PrintPickerModel& model, int row) const
{
    // Remembered keys are filed by row number alone and count only for m_model. For another model
    // the key is computed afresh and not stored, or row 2 of one would answer for row 2 of the
    // other.
    if (&model != m_model) {
        return ThumbnailPainter::contentKey(model.at(row));
    }
    auto it = m_contentKeys.constFind(row);
    if (it == m_contentKeys.cend()) {
        it = m_contentKeys.insert(row, ThumbnailPainter::contentKey(model.at(row)));
    }
    return it.value();
}

QSize WristbandCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_cellSize;
}

QRect WristbandCardDelegate::cardRect(const QRect& cell)
{
    // Each cell gives half the gap on every side, so neighbouring cards are a whole gap apart. The
    // halves are integers, so this is exact for an even kGap.
    return cell.adjusted(kGap / 2, kGap / 2, -kGap / 2, -kGap / 2);
}

QRect WristbandCardDelegate::thumbnailRect(const QRect& card, bool tagged)
{
    const QRect inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // A tagged card may need a taller bottom row and then gets a lower thumbnail. In a card too
    // small for both, the height stops at 0, and paint() draws no empty field.
    return QRect(inner.topLeft(), QSize(inner.width(), std::max(0, inner.height() - bottomRowHeight(tagged) - kRowSpacing)));
}

void WristbandCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = dynamic_cast<const PrintPickerModel*>(index.model());
    // An index of another model type, such as a proxy's, draws nothing. The return comes before
    // painter->save(), so save and restore stay paired.
    if (model == nullptr) {
        return;
    }
    const AppTheme& theme = AppTheme::of(option.widget);
    const int row = index.row();
    const Play& play = model->at(row);
    const int number = model->printNumberAt(row);
    const bool locked = model->isLockedAt(row);
    const bool tagged = !play.tags.isEmpty();
    const QRect card = cardRect(option.rect);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (locked) {
        // Stays in force for everything drawn below, until the focus frame sets it back.
        painter->setOpacity(kLockedOpacity);
    }
    // A print number above 0 is what marks a card as selected; it brings the wider border here and
    // the badge further down.
    const bool selected = number > 0;
    const qreal border = selected ? 2.0 : 1.0;
    painter->setPen(QPen(selected ? theme.colors.primary : QColor::fromRgba(kIdleBorder), border));
    painter->setBrush(theme.colors.surface);
    // Moves the outline in by half its width, 1 for the selected border and 0.5 for the idle one,
    // so the stroke stays within the card.
    painter->drawRoundedRect(QRectF(card).adjusted(border / 2, border / 2, -border / 2, -border / 2), kCardRadius, kCardRadius);

    // The thumbnail, drawn off the GUI thread the first time; the empty field until then.
    const QRect thumbnail = thumbnailRect(card, tagged);
    // The device pixel ratio lets the picture be made sharp for the view's screen; without a
    // widget it is taken as 1.
    const qreal ratio = option.widget != nullptr ? option.widget->devicePixelRatioF() : 1.0;
    const QPixmap picture =
        m_renderer->picture(play, contentKeyAt(*model, row), FieldMode::defaultMode, thumbnail.size(), ratio, 0.0);
    if (!picture.isNull()) {
        painter->drawPixmap(thumbnail.topLeft(), picture);
    } else if (!thumbnail.isEmpty()) {
        painter->fillRect(thumbnail, PlayThumbnail::backgroundColor(FieldMode::defaultMode));
        painter->setPen(QPen(ThumbnailPainter::boxBorder(), 1.0));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(thumbnail).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // The name, and the first tag's pill at its right.
    const QRect inner = card.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // QRect::bottom() is the last row inside. With the thumbnail ending at 59 and the inner area
    // at 79, the name row starts at 59 + 1 + 2 = 62 and is 79 - 59 - 2 = 18 high, filling 62 to
    // 79.
    QRect bottom(inner.left(), thumbnail.bottom() + 1 + kRowSpacing, inner.width(), inner.bottom() - thumbnail.bottom() - kRowSpacing);
    if (tagged) {
        const QSize pill = TagPill::pillSize(play.tags.first().name);
        const QRectF pillRect(bottom.right() + 1 - pill.width(), bottom.center().y() + 1 - pill.height() / 2.0, pill.width(),
                              pill.height());
        TagPill::paintPill(*painter, pillRect, play.tags.first());
        // Shortens the name's space to end 4 pixels before the pill. In a row from 0 to 99 a pill
        // 30 wide starts at 70, so the name's right bound becomes 66. A very wide pill can turn
        // the width negative, hence the limit of 0 below.
        bottom.setRight(static_cast<int>(pillRect.left()) - 4);
    }
    painter->setFont(theme.text.labelSmall);
    painter->setPen(theme.colors.onSurface);
    const QString name = painter->fontMetrics().elidedText(play.name, Qt::ElideRight, std::max(0, bottom.width()));
    painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter, name);

    // The print number's badge.
    if (selected) {
        // Drawn after the thumbnail so that it lies on top, 3 pixels in from the card's top and
        // right edges.
        const QRectF badge(card.right() + 1 - kBadge - 3, card.top() + 3, kBadge, kBadge);
        painter->setPen(Qt::NoPen);
        painter->setBrush(theme.colors.primary);
        painter->drawEllipse(badge);
        QFont font = theme.text.labelSmall;
        font.setBold(true);
        font.setPixelSize(10);
        painter->setFont(font);
        painter->setPen(theme.colors.onPrimary);
        painter->drawText(badge, Qt::AlignCenter, QString::number(number));
    }

    // The keyboard's place.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // The frame is drawn only for the view's current cell while the view itself has the focus, so
    // it goes away when the focus moves elsewhere.
    if ((option.state & QStyle::State_HasFocus) && view != nullptr && view->hasFocus() && view->currentIndex() == index) {
        // A locked card is drawn faded, but the focus frame is shown at full strength on it too.
        painter->setOpacity(1.0);
        painter->setPen(QPen(theme.colors.primary, 1.0, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        // Lies 2.5 outside the card, in the gap that cardRect() left free, so it doesn't cover the
        // card's border.
        painter->drawRoundedRect(QRectF(card).adjusted(-2.5, -2.5, 2.5, 2.5), kCardRadius + 2, kCardRadius + 2);
    }
    painter->restore();
}
