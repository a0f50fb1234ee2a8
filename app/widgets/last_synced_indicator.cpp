#include "last_synced_indicator.h"

#include <app/render/app_fonts.h>
#include <app/utils/qt_timer_source.h>

#include <platform/clock.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

LastSyncedIndicator::LastSyncedIndicator(QWidget* parent)
    : LastSyncedIndicator(platform::Clock::system(), std::make_unique<QtTimerSource>(), parent)
{
}

LastSyncedIndicator::LastSyncedIndicator(const platform::Clock& clock, std::unique_ptr<TimerSource> timer,
                                         QWidget* parent)
    : QWidget(parent), m_clock(clock), m_refreshTimer(std::move(timer))
{
    setObjectName(u"LastSyncedIndicator"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(u"lastSyncedText"_s);
    QFont font(AppFonts::family());
    font.setPixelSize(11);
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(kTextColor));
    m_label->setPalette(palette);
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    layout->addWidget(m_label);
    refresh();
    scheduleRefresh();
}

LastSyncedIndicator::~LastSyncedIndicator()
{
    m_refreshTimer->stop();
}

void LastSyncedIndicator::setState(const State& state)
{
    m_state = state;
    refresh();
}

QString LastSyncedIndicator::text() const
{
    return m_fullText;
}

void LastSyncedIndicator::scheduleRefresh()
{
    m_refreshTimer->start(kRefreshMs, [this] {
        refresh();
        scheduleRefresh();
    });
}

void LastSyncedIndicator::refresh()
{
    m_fullText = textFor(m_state, m_clock.now());
    m_label->setText(m_label->fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, m_label->width())));
    m_label->setToolTip(m_fullText);
    setVisible(!m_fullText.isEmpty());
}

void LastSyncedIndicator::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_label->setText(m_label->fontMetrics().elidedText(m_fullText, Qt::ElideRight, qMax(0, m_label->width())));
}

QString LastSyncedIndicator::_formatAge(const QDateTime& then, const QDateTime& now)
{
    const qint64 seconds = then.secsTo(now);
    if (seconds < 60) {
        return u"just now"_s;
    }
    const qint64 minutes = seconds / 60;
    if (minutes < 60) {
        return QString::number(minutes) + u"m ago"_s;
    }
    const qint64 hours = minutes / 60;
    if (hours > 23) {
        return QString::number(hours / 24) + u"d ago"_s;
    }
    return QString::number(hours) + u"h ago"_s;
}

QString LastSyncedIndicator::textFor(const State& state, const QDateTime& now)
{
    if (!state.cloudSyncEnabled) {
        return {};
    }
    if (state.isSyncing) {
        return u"Syncing\u2026"_s;
    }
    if (state.isOnline) {
        if (!state.lastSyncedAt || state.lastSyncedAt->isNull()) {
            return {};
        }
        return u"Synced "_s + _formatAge(state.lastSyncedAt->toDateTime(), now);
    }
    if (state.pendingEdits < 1) {
        return u"Offline"_s;
    }
    return u"Offline \u2014 "_s + QString::number(state.pendingEdits) + u' '
           + (state.pendingEdits == 1 ? u"edit"_s : u"edits"_s) + u" pending"_s;
}
