/*
 * Hosts the play surface inside the football field, with the floating editors on top, and keeps
 * them in step with the provider. An editing change invalidates the controller, then either hides
 * the field or updates it, the editors and the surface. Showing or resizing the canvas, or
 * resizing its window, refreshes the editors too, since they depend on the surface's size and the
 * window's width. Text labels are added by a coroutine that waits for a dialog and may outlast the
 * canvas.
 */
#include "play_canvas.h"

#include <app/providers/play_provider.h>
#include <app/providers/settings_provider.h>
#include <app/theme/app_theme.h>
#include <app/utils/qt_timer_source.h>
#include <app/widgets/canvas/add_text_dialog.h>
#include <app/widgets/canvas/mini_defense_editor.h>
#include <app/widgets/canvas/mini_properties_editor.h>
#include <app/widgets/canvas/mini_route_editor.h>
#include <app/widgets/canvas/mini_shade_editor.h>
#include <app/widgets/canvas/play_canvas_controller.h>
#include <app/widgets/canvas/play_canvas_surface.h>
#include <app/widgets/football_field.h>
#include <app/widgets/view_task.h>

#include <platform/log.h>

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleHints>

#include <exception>

using namespace Qt::StringLiterals;

PlayCanvas::PlayCanvas(PlayProvider& plays, SettingsProvider* settings, QWidget* parent)
    : PlayCanvas(plays, settings, Options{}, parent)
{
}

PlayCanvas::PlayCanvas(PlayProvider& plays, SettingsProvider* settings, Options options, QWidget* parent)
    : QWidget(parent), m_plays(plays), m_settings(settings)
{
    setObjectName(u"PlayCanvas"_s);
    setCursor(Qt::ArrowCursor);
    // Each option left out has a fallback: the system clock, a Qt timer and the platform's
    // press-and-hold interval. For the interval only a negative value counts as left out, so 0 ms
    // is used as given.
    const platform::Clock& clock = options.clock != nullptr ? *options.clock : platform::Clock::system();
    std::unique_ptr<TimerSource> timer = options.longPressTimer ? std::move(options.longPressTimer) : std::make_unique<QtTimerSource>();
    const int longPressMs = options.longPressMs >= 0 ? options.longPressMs : QGuiApplication::styleHints()->mousePressAndHoldInterval();
    m_controller = std::make_unique<PlayCanvasController>(plays, clock, std::move(timer), longPressMs);
    m_controller->setTextRequestHandler([this](QPointF point) { detachViewTask(this, addTextAt(point), u"Couldn't save: "_s); });

    m_field = new FootballField(this);
    m_surface = new PlayCanvasSurface(plays, *m_controller);
    m_field->setChild(m_surface);
    // Created in stacking order: the last lies on top.
    m_defenseEditor = new MiniDefenseEditor(plays, m_surface);
    m_routeEditor = new MiniRouteEditor(plays, m_surface);
    m_shadeEditor = new MiniShadeEditor(plays, m_surface);
    m_propertiesEditor = new MiniPropertiesEditor(plays, m_surface);

    // The one place the canvas listens to the editing state; every part of it is refreshed here.
    connect(&plays, &PlayProvider::editingChanged, this, &PlayCanvas::onPlayChanged);
    if (settings != nullptr) {
        connect(settings, &SettingsProvider::changed, this, &PlayCanvas::onSettingsChanged);
    }
    // The signals report later changes only, so both handlers run once here to bring the new
    // widgets to the present state.
    onSettingsChanged();
    onPlayChanged();
}

// Left to Qt, the child widgets would be deleted in the QWidget destructor, which runs after the
// members of this class, the controller among them, are gone. Hence the explicit delete.
PlayCanvas::~PlayCanvas()
{
    // The surface and the editors refer to the controller: they go first.
    delete m_field;
    m_field = nullptr;
}

void PlayCanvas::setForceShowName(bool force)
{
    m_surface->setForceShowName(force);
}

bool PlayCanvas::forceShowName() const
{
    return m_surface->forceShowName();
}

void PlayCanvas::onPlayChanged()
{
    // Stands before the early return, so that the controller is invalidated when the play has gone
    // as well.
    m_controller->invalidate();
    const std::optional<Play>& play = m_plays.currentPlay();
    if (!play) {
        // The surface and its editors lie inside the field and vanish with it; paintEvent then
        // writes the empty text on the bare canvas.
        m_field->hide();
        update();
        return;
    }
    // The field level and the end zone count only for a tackle play; for others the values stored
    // in the play are passed over.
    m_field->setFieldLevel(play->isTackle ? std::optional(play->fieldLevel) : std::nullopt);
    m_field->setEndZoneEnabled(play->isTackle && play->endZoneEnabled);
    m_field->show();
    refreshEditors();
    m_surface->update();
}

void PlayCanvas::onSettingsChanged()
{
    // Without settings the line of scrimmage is not shown.
    m_field->setShowLineOfScrimmage(m_settings != nullptr && m_settings->showLos());
}

void PlayCanvas::refreshEditors()
{
    const QSizeF surface(m_surface->size());
    // The width of the top-level window, not of the canvas: the route editor's 900 px limit is
    // measured against it.
    const int windowWidth = window()->width();
    for (MiniEditorCard* editor : std::initializer_list<MiniEditorCard*>{m_defenseEditor, m_routeEditor, m_shadeEditor, m_propertiesEditor}) {
        editor->refresh(surface, windowWidth);
    }
}

void PlayCanvas::paintEvent(QPaintEvent*)
{
    if (m_plays.currentPlay()) {
        return;
    }
    QPainter painter(this);
    QColor text = AppTheme::of(this).roles.emptyCanvasText;
    text.setAlphaF(0.7F);
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(kEmptyText));
}

void PlayCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The field is in no layout, so it is stretched over the canvas by hand, before the editors
    // are placed on the surface inside it.
    m_field->setGeometry(rect());
    refreshEditors();
}

void PlayCanvas::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The canvas can be shown in a different window than before. The filter moves along, so that
    // the old window's resizes no longer reach it.
    if (m_watchedWindow != window()) {
        if (m_watchedWindow) {
            m_watchedWindow->removeEventFilter(this);
        }
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    refreshEditors();
}

bool PlayCanvas::eventFilter(QObject* watched, QEvent* event)
{
    // The window's width can change while the canvas keeps its size, and resizeEvent would miss
    // that: going from 910 to 890 px must hide the route editor.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize) {
        refreshEditors();
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> PlayCanvas::addTextAt(QPointF point)
{
    // The canvas may be destroyed while the dialog waits for its answer, so this guard is tested
    // after the wait and before a member is used.
    QPointer<PlayCanvas> self(this);
    std::optional<QString> text;
    try {
        text = co_await AddTextDialog::ask(this);
    } catch (const std::exception& error) {
        platform::logLine(u"[PlayCanvas] Error asking for a text label: "_s + QString::fromUtf8(error.what()));
        co_return;
    }
    // No answer and an empty text both end here, without adding a label.
    if (!self || !text || text->isEmpty()) {
        co_return;
    }
    m_plays.addTextLabel(point, *text);
}
