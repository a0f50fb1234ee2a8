/*
 * Builds one clip's row, fetches its still on first paint and reports clicks on it. The
 * constructor lays out the widgets once from the clip at the row's index; afterwards the picture
 * is what changes. The first paint of a ready clip starts a coroutine that asks for the still's
 * address, loads the image and stores it in the row, where the thumbnail widget reads it through a
 * pointer. A click hands out the whole list with the index, so the receiver can move on to
 * neighbouring clips.
 */
#include "film_clip_row.h"

#include "add_to_reel_sheet.h"

#include <app/models/film/clip_list.h>
#include <app/providers/cached_image_loader.h>
#include <app/services/film_playback_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_icon_button.h>
#include <app/widgets/view_task.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kPlaceholderBlueGrey = 0xFF263238;
constexpr QRgb kStatusAmber = 0xFFFFC107;

// The still, or the placeholder: a dark blue-grey box with a dim film icon; corners of radius 4.
class ClipThumbnail : public QWidget {
public:
    // Keeps a pointer to the row's image, not a copy, so a loaded still needs just an assignment
    // in the row and an update here. The image must therefore stay at the same address as long as
    // this widget paints.
    explicit ClipThumbnail(const QImage* picture, QWidget* parent)
        : QWidget(parent), m_picture(picture)
    {
        setFixedSize(72, 48);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(rect()), 4, 4);
        painter.setClipPath(rounded);
        if (!m_picture->isNull()) {
            // Scales until the box is covered and centres the result, and the clip path cuts off
            // the rest. A 1600 × 900 still becomes 85 × 48, is drawn from x = -6 and loses a strip
            // on both sides.
            const QImage scaled = m_picture->scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawImage(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
            return;
        }
        painter.fillRect(rect(), QColor::fromRgb(kPlaceholderBlueGrey));
        // A 24 pixel icon is centred in the 72 × 48 box by the offsets (72 - 24) / 2 = 24 and (48
        // - 24) / 2 = 12.
        MaterialIcons::paint(&painter, QRectF(24, 12, 24, 24), u"movie"_s, QColor(255, 255, 255, 77));
    }

private:
    const QImage* m_picture;
};

} // namespace

// The index must be valid for the list, since clip() reads the list at that place without a check
// of its own, here and in the later handlers.
FilmClipRow::FilmClipRow(QList<CloudClip> clips, int index, Services services, QString mode, QWidget* parent)
    : QWidget(parent), m_clips(std::move(clips)), m_index(index), m_services(services), m_mode(std::move(mode))
{
    const CloudClip& shown = clip();
    setObjectName(u"clip-row-"_s + shown.id);
    const AppTheme& theme = AppTheme::of(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(16);
    m_thumb = new ClipThumbnail(&m_picture, this);
    m_thumb->setObjectName(u"clip-thumbnail"_s);
    row->addWidget(m_thumb);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(clipTitle(shown), this);
    m_title->setObjectName(u"clip-title"_s);
    m_title->setFont(theme.text.bodyLarge);
    texts->addWidget(m_title);
    const QString details = clipRowSubtitle(shown);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(u"clip-subtitle"_s);
    m_subtitle->setFont(theme.text.bodySmall);
    m_subtitle->setText(details);
    m_subtitle->setToolTip(details);
    m_subtitle->setMinimumWidth(1);
    // Ignoring the label's width hint lets long details be cut at the row's edge instead of
    // widening the row and the list. The tooltip still carries the full text.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    if (m_services.reels != nullptr) {
        m_addToReel = new AppIconButton(u"playlist_add"_s, u"Add to reel"_s, this);
        m_addToReel->setObjectName(u"clip-add-to-reel"_s);
        connect(m_addToReel, &QAbstractButton::clicked, this, [this] {
            const CloudClip& target = clip();
            detachViewTask(this,
                           showAddToPlaylistSheet(this, PlaylistItem{target.gameId, target.id}, m_mode, target.teamId,
                                                  *m_services.reels),
                           u"Couldn't add to the reel: "_s);
        });
        row->addWidget(m_addToReel);
    }
    if (shown.isReady()) {
        auto* mark = new QLabel(this);
        mark->setObjectName(u"clip-play-mark"_s);
        mark->setPixmap(MaterialIcons::pixmap(u"play_arrow"_s, palette().color(QPalette::WindowText), 24, devicePixelRatioF()));
        row->addWidget(mark);
        setCursor(Qt::PointingHandCursor);
    } else {
        // This label exists just for a clip that is not ready, so statusLabel() is null on a ready
        // row.
        m_status = new QLabel(shown.status, this);
        m_status->setObjectName(u"clip-status"_s);
        QPalette amber = m_status->palette();
        amber.setColor(QPalette::WindowText, QColor::fromRgb(kStatusAmber));
        m_status->setPalette(amber);
        row->addWidget(m_status);
    }
    setAccessibleName(clipTitle(shown));
}

void FilmClipRow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Painted means on screen: only then is the still asked for.
    if (!m_thumbAsked && clip().isReady() && m_services.playback != nullptr) {
        // Set before the load starts, because the load ends in a repaint that would otherwise ask
        // again. A failed load is not retried for the same reason.
        m_thumbAsked = true;
        loadThumbnail(QPointer<FilmClipRow>(this), m_services.playback, m_services.images, clip());
    }
}

// Static, with a guarded pointer to the row and its own copy of the clip, because the row can be
// deleted while a request is pending. The image loader is used after the first wait, so it has to
// outlive that wait.
QCoro::Task<void> FilmClipRow::loadThumbnail(QPointer<FilmClipRow> self, FilmPlaybackService* playback,
                                             CachedImageLoader* images, CloudClip clip)
{
    try {
        const std::optional<QString> address = co_await playback->clipThumbnailUrl(clip);
        if (!address || !self || images == nullptr) {
            co_return;
        }
        const QUrl url(*address);
        const std::optional<QImage> picture = co_await images->load(url);
        // The row is checked again, as it may have gone during the second wait.
        if (picture && self) {
            self->m_picture = *picture;
            self->m_thumb->update();
        }
    } catch (const std::exception&) {
        // A missing still shows the placeholder.
    }
}

void FilmClipRow::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the row, so dragging off it before letting go cancels the
    // click. Other releases go to the base class, which leaves them for the parent.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && clip().isReady()) {
        emit openRequested(m_clips, m_index);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
