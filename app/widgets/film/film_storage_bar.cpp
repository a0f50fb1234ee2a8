/*
 * Draws a team's storage use as an icon row, a filled track and an optional warning line. Ledgers
 * arrive through the subscription or straight from a caller, and both paths end in setLedger(),
 * which turns the ledger into a look, shows or hides the widget and asks for a repaint. Painting
 * and the size hint both take their content from that look, so they must agree on the paddings and
 * on whether the warning line is there.
 */
#include "film_storage_bar.h"

#include <app/services/film_watch_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>

#include <platform/log.h>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStorageBarPadX = 16;
constexpr int kStorageBarPadY = 12;
constexpr int kStorageBarIcon = 20;
constexpr int kStorageBarRowHeight = 24;
constexpr int kStorageBarGap = 8;
constexpr int kStorageBarLineGap = 6;
constexpr qreal kStorageTrackOpacity = 0.12;

QFont storageLabelFont(const QWidget* widget)
{
    return AppTheme::of(widget).text.bodyMedium;
}

QFont storageSummaryFont(const QWidget* widget)
{
    QFont font = AppTheme::of(widget).text.bodyMedium;
    font.setBold(true);
    return font;
}

QFont storageLineFont(const QWidget* widget)
{
    return AppTheme::of(widget).text.bodySmall;
}

} // namespace

FilmStorageBar::FilmStorageBar(QWidget* parent) : QWidget(parent)
{
    setObjectName(u"film-storage-bar"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setVisible(false);
}

FilmStorageBar::FilmStorageBar(FilmWatchService& watch, const QString& teamId, QWidget* parent) : FilmStorageBar(parent)
{
    follow(watch, teamId);
}

FilmStorageBar::~FilmStorageBar() = default;

void FilmStorageBar::follow(FilmWatchService& watch, const QString& teamId)
{
    m_subscription = watch.storageLedgerStream(
        teamId, this, [this](const FilmStorageLedger& ledger) { setLedger(ledger); },
        [](const FilmServiceException& error) {
            platform::logLine(u"[FilmStorageBar] storage ledger failed: "_s + error.text());
        });
}

void FilmStorageBar::setLedger(const std::optional<FilmStorageLedger>& ledger)
{
    std::optional<cloud_storage::BarLook> look;
    if (ledger) {
        look = cloud_storage::barLook(*ledger);
    }
    // The height changes only with the presence of the warning line, or when a look appears or
    // goes. Going from one warning text to another keeps the height, so a repaint is enough and
    // the parent layout is left alone.
    const bool heightChanges = !m_look || !look || m_look->warningLine.isEmpty() != look->warningLine.isEmpty();
    m_look = std::move(look);
    setVisible(m_look.has_value());
    if (heightChanges) {
        updateGeometry();
    }
    update();
}

QRect FilmStorageBar::trackRect() const
{
    // The top is 12 + 24 + 8 = 44 px; the width stops at zero when the widget is narrower than its
    // two side paddings.
    return QRect(kStorageBarPadX, kStorageBarPadY + kStorageBarRowHeight + kStorageBarGap,
                 qMax(0, width() - 2 * kStorageBarPadX), kBarHeight);
}

QSize FilmStorageBar::sizeHint() const
{
    // 12 + 12 + 24 + 8 + 6 = 62 px without a warning; a warning adds a 6 px gap and one line of
    // its font.
    int height = 2 * kStorageBarPadY + kStorageBarRowHeight + kStorageBarGap + kBarHeight;
    if (m_look && !m_look->warningLine.isEmpty()) {
        height += kStorageBarLineGap + QFontMetrics(storageLineFont(this)).height();
    }
    return {320, height};
}

QSize FilmStorageBar::minimumSizeHint() const
{
    // The height is that of the full hint, so a tight layout can shrink the bar only in width,
    // down to 32 + 40 = 72 px.
    return {2 * kStorageBarPadX + 2 * kStorageBarIcon, sizeHint().height()};
}

void FilmStorageBar::paintEvent(QPaintEvent* /*event*/)
{
    if (!m_look) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const cloud_storage::BarLook& look = *m_look;
    const QColor white(Qt::white);
    const int rowTop = kStorageBarPadY;
    const int right = width() - kStorageBarPadX;

    MaterialIcons::paint(&painter,
                         QRectF(kStorageBarPadX, rowTop + (kStorageBarRowHeight - kStorageBarIcon) / 2.0,
                                kStorageBarIcon, kStorageBarIcon),
                         look.iconName, look.full ? look.stateColor : AppTheme::withOpacity(white, 0.8));

    // The summary keeps its whole width; the label gives way.
    painter.setFont(storageSummaryFont(this));
    // fontMetrics() follows the painter's current font, so the bold font has to be set before
    // measuring.
    const int summaryWidth = painter.fontMetrics().horizontalAdvance(look.summary);
    painter.setPen(look.full ? look.stateColor : white);
    painter.drawText(QRect(right - summaryWidth, rowTop, summaryWidth, kStorageBarRowHeight),
                     Qt::AlignRight | Qt::AlignVCenter, look.summary);
    const int labelLeft = kStorageBarPadX + kStorageBarIcon + kStorageBarGap;
    // At 320 px wide with a 120 px summary this leaves 304 - 120 - 8 - 44 = 132 px; when no room
    // is left the width is zero, not negative.
    const int labelWidth = qMax(0, right - summaryWidth - kStorageBarGap - labelLeft);
    painter.setFont(storageLabelFont(this));
    painter.setPen(AppTheme::withOpacity(white, 0.8));
    painter.drawText(QRect(labelLeft, rowTop, labelWidth, kStorageBarRowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(u"Cloud storage"_s, Qt::ElideRight, labelWidth));

    const QRectF track(trackRect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppTheme::withOpacity(white, kStorageTrackOpacity));
    painter.drawRoundedRect(track, kBarRadius, kBarRadius);
    if (look.fraction > 0.0) {
        // The fill is the track's shape cut at the fraction, so its end is square and its start round.
        QPainterPath shape;
        shape.addRoundedRect(track, kBarRadius, kBarRadius);
        QPainterPath fill;
        // For a 288 px track and a fraction of 0.5 the cut is 144 px wide; a fraction above 1
        // still ends at the track's edge, since the intersection cannot leave the shape.
        fill.addRect(QRectF(track.left(), track.top(), track.width() * look.fraction, track.height()));
        painter.setBrush(look.stateColor);
        painter.drawPath(shape.intersected(fill));
    }

    if (!look.warningLine.isEmpty()) {
        painter.setFont(storageLineFont(this));
        painter.setPen(look.stateColor);
        const int top = int(track.bottom()) + 1 + kStorageBarLineGap;
        // One line tall, like the room sizeHint() adds for it; a longer warning is elided, not
        // wrapped.
        painter.drawText(QRect(kStorageBarPadX, top, right - kStorageBarPadX, painter.fontMetrics().height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(look.warningLine, Qt::ElideRight, right - kStorageBarPadX));
    }
}
