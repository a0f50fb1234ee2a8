/*
 * Shows who has watched a game's film and, for one viewer, how long each cut was watched. The
 * viewers sheet keeps the latest value of two streams, the team's members and the game's watch
 * summary, and builds its rows anew from both whenever either changes. Pressing a row opens the
 * breakdown sheet, which does the same for its fixed list of cuts with a stream of summaries per
 * cut. Both lists are filled through the same helpers, which put each row before a stretch that
 * stays last in the layout.
 */
#include "game_viewers_sheet.h"

#include "film_sheet_support.h"

#include <app/models/film/watch_time_text.h>
#include <app/services/film_watch_service.h>
#include <app/services/network_image_loader.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_avatar.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/view_task.h>

#include <platform/clock.h>

#include <QAbstractButton>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kSeenGreen = 0xFF4CAF50;
// Applies to the lines that are always secondary, such as subtitles and times, and also to names
// and figures of what hasn't been watched.
constexpr qreal kDimmedOpacity = 0.45;

// A list row that can be pressed when enabled; its children show the content.
class PressableRow : public QAbstractButton {
public:
    explicit PressableRow(QWidget* parent = nullptr) : QAbstractButton(parent) { setCursor(Qt::PointingHandCursor); }

protected:
    // Paints only a faint tint under the child widgets while the row is hovered or focused. A
    // disabled row paints nothing, so it gives no hint that it could be pressed.
    void paintEvent(QPaintEvent* /*event*/) override
    {
        if (isEnabled() && (underMouse() || hasFocus())) {
            QPainter painter(this);
            painter.fillRect(rect(), AppTheme::withOpacity(palette().color(QPalette::WindowText), 0.06));
        }
    }
};

// Takes the widget's text colour as the base, so dimmed text is the same colour with less opacity.
QColor textColor(const QWidget* widget, bool bright)
{
    const QColor base = widget->palette().color(QPalette::WindowText);
    return bright ? base : AppTheme::withOpacity(base, kDimmedOpacity);
}

void setTextColor(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Returns the scroll area and hands out, through layout, the column that rows are added to. The
// stretch added here keeps a short list packed at the top and must stay the last item, because
// addToBody counts on it.
QScrollArea* scrollingBody(QWidget* parent, QVBoxLayout** layout)
{
    auto* inner = new QWidget();
    *layout = new QVBoxLayout(inner);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(0);
    (*layout)->addStretch(1);
    auto* scroll = new QScrollArea(parent);
    // Lets the inner widget follow the viewport's width, so rows fill the sheet.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(inner);
    // The sheet's own surface shows through the list.
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns this property on for the widget it is given.
    inner->setAutoFillBackground(false);
    return scroll;
}

// The widgets are deleted only when control returns to the event loop, so a rebuild doesn't
// destroy a row that is still handling an event. They are hidden first, so that the old rows don't
// show beside the new ones until then.
void clearBody(QList<QWidget*>& widgets)
{
    for (QWidget* w : std::as_const(widgets)) {
        w->hide();
        w->deleteLater();
    }
    widgets.clear();
}

void addToBody(QVBoxLayout* body, QList<QWidget*>& widgets, QWidget* widget)
{
    // Inserts just before the stretch. This holds even while rows from clearBody still wait for
    // deletion: with three hidden rows and the stretch the count is 4, so the new widget goes in
    // at index 3, after the hidden rows and before the stretch.
    body->insertWidget(body->count() - 1, widget);
    widgets.append(widget);
}

QLabel* heading(const QString& text, const QFont& font, QWidget* parent, const QString& key)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setFont(font);
    return label;
}

} // namespace

ViewersSheet::ViewersSheet(QString teamId, Game game, QList<FilmCut> cuts, FilmWatchService& watch, TeamService& team,
                           const platform::Clock& clock, QWidget* parent)
    : QWidget(parent)
    , m_teamId(std::move(teamId))
    , m_game(std::move(game))
    , m_cuts(std::move(cuts))
    , m_watch(watch)
    , m_clock(clock)
    , m_images(std::make_unique<NetworkImageLoader>())
{
    setObjectName(u"viewers-sheet"_s);
    const AppTheme& theme = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(4);
    column->addWidget(heading(viewersSheetTitle(m_game.title()), theme.text.titleMedium, this, u"viewers-title"_s));
    m_summaryLine = heading(QString(), theme.text.bodySmall, this, u"viewers-summary"_s);
    column->addWidget(m_summaryLine);
    column->addWidget(scrollingBody(this, &m_body), 1);

    // Shared by both streams: the rows need the members and the summary alike, so a failure of
    // either replaces the list with the note.
    const auto failed = [this](const FilmServiceException&) {
        m_failed = true;
        rebuild();
    };
    // The streams are opened only after the summary line and the body exist, because each callback
    // ends in rebuild, which writes to both. They report independently, so a rebuild may combine
    // fresh data from one with the initial value of the other.
    m_summaryStream = m_watch.gameWatchSummaryStream(m_teamId, m_game.id, this,
                                                     [this](const GameWatchSummary& summary) {
                                                         m_summary = summary;
                                                         rebuild();
                                                     },
                                                     failed);
    m_membersStream = team.membersStream(m_teamId, this,
                                         [this](const QList<TeamMember>& members) {
                                             m_members = members;
                                             rebuild();
                                         },
                                         failed);
    rebuild();
}

// Defined here, where the image loader's header is included, because destroying the unique_ptr
// needs the complete type.
ViewersSheet::~ViewersSheet() = default;

// Derives everything shown from m_members, m_summary and m_failed, so callbacks only have to store
// their value and call it. The summary line is set before the early return and is therefore
// refreshed even when only a note is shown.
void ViewersSheet::rebuild()
{
    m_rows = viewerRows(m_members, m_summary);
    m_summaryLine->setText(viewersSheetSummaryLine(m_rows, m_summary.totalSeconds));
    clearBody(m_bodyWidgets);
    if (m_failed || m_rows.isEmpty()) {
        // Failure takes precedence: with no rows after an error, the note speaks of the error and
        // not of an empty team.
        auto* note = new QLabel(m_failed ? u"Couldn't load viewing stats."_s : u"No one on the team yet."_s);
        note->setObjectName(u"viewers-note"_s);
        note->setContentsMargins(0, 16, 0, 0);
        addToBody(m_body, m_bodyWidgets, note);
        return;
    }
    for (const ViewerRowData& row : std::as_const(m_rows)) {
        addToBody(m_body, m_bodyWidgets, makeRow(row));
    }
}

// Builds one row without a parent; adding it to the body's layout gives it one. A viewer who
// hasn't watched anything gets a dimmed and disabled row, so the breakdown can't be opened for
// them.
QWidget* ViewersSheet::makeRow(const ViewerRowData& row)
{
    const AppTheme& theme = AppTheme::of(this);
    const bool watched = row.hasWatched();
    auto* button = new PressableRow();
    button->setObjectName(u"viewer-row-"_s + row.viewerKey());
    button->setEnabled(watched);
    auto* line = new QHBoxLayout(button);
    line->setContentsMargins(8, 8, 8, 8);
    line->setSpacing(12);
    // The row's initials (the member's, or "?" for a viewer who left) on a dark grey disc until a
    // picture arrives.
    auto* avatar = new AppAvatar(row.name(), 40, button);
    avatar->setObjectName(u"viewer-avatar"_s);
    avatar->setInitials(row.initials());
    avatar->setDiscColor(QColor(0x42, 0x42, 0x42));
    line->addWidget(avatar);
    // Only a row with a team member can have a picture; the others keep their initials.
    const std::optional<QString> photo = row.member ? row.member->photoUrl : std::nullopt;
    if (photo && NetworkImageLoader::isLoadableAddress(*photo)) {
        // The load runs detached so that the row appears at once. The initials stay if the picture
        // fails to arrive.
        detachViewTask(this, loadAvatar(avatar, *photo), u"Couldn't load a picture: "_s);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = heading(row.name(), theme.text.bodyLarge, button, u"viewer-name"_s);
    // Colours are taken from the sheet, since the row has no parent yet whose palette it could
    // inherit.
    setTextColor(name, textColor(this, watched));
    // The clock is read while the row is built, so the subtitle is worded as of the latest rebuild
    // and doesn't move on by itself.
    auto* subtitle = heading(viewerRowSubtitle(row, platform::Timestamp::fromMSecs(m_clock.nowMs())),
                             theme.text.bodySmall, button, u"viewer-subtitle"_s);
    setTextColor(subtitle, textColor(this, false));
    texts->addWidget(name);
    texts->addWidget(subtitle);
    line->addLayout(texts, 1);
    QFont trailingFont = theme.text.bodyMedium;
    trailingFont.setWeight(QFont::DemiBold);
    auto* seconds = heading(formatWatchTime(row.stats.secondsWatched), trailingFont, button, u"viewer-time"_s);
    setTextColor(seconds, textColor(this, watched));
    line->addWidget(seconds);
    // The row data is captured by copy, because the next rebuild replaces m_rows and a reference
    // into it would dangle.
    connect(button, &QAbstractButton::clicked, this, [this, row] {
        detachViewTask(this, openBreakdown(row), u"Couldn't open the breakdown: "_s);
    });
    return button;
}

// Both parameters are held by value, so they last through the wait. A rebuild during the load
// deletes the avatar, which empties the guarded pointer; the late picture is then dropped, and the
// new row has started a load of its own.
QCoro::Task<void> ViewersSheet::loadAvatar(QPointer<QWidget> avatar, QString address)
{
    NetworkImageLoader* images = m_images.get();
    const QPointer<QWidget> self(this);
    const std::optional<QImage> image = co_await images->load(QUrl(address));
    if (self && avatar && image) {
        // The cast relies on makeRow, the caller here, passing an AppAvatar.
        static_cast<AppAvatar*>(avatar.data())->setImage(*image);
    }
}

// Passes the breakdown its own copies of the game, the cuts and the row, so a rebuild of the list
// beneath doesn't change which viewer it shows.
QCoro::Task<void> ViewersSheet::openBreakdown(ViewerRowData row)
{
    auto* sheet = new BottomSheet(new CutBreakdownSheet(m_teamId, m_game, m_cuts, std::move(row), m_watch));
    sheet->setObjectName(u"cut-breakdown-bottom-sheet"_s);
    co_await sheet->open(this);
}

CutBreakdownSheet::CutBreakdownSheet(QString teamId, Game game, QList<FilmCut> cuts, ViewerRowData row,
                                     FilmWatchService& watch, QWidget* parent)
    : QWidget(parent), m_cuts(std::move(cuts)), m_row(std::move(row))
{
    setObjectName(u"cut-breakdown-sheet"_s);
    const AppTheme& theme = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(4);
    column->addWidget(heading(m_row.name() + u" · "_s + game.title(), theme.text.titleMedium, this, u"breakdown-title"_s));
    m_summaryLine = heading(QString(), theme.text.bodySmall, this, u"breakdown-summary"_s);
    column->addWidget(m_summaryLine);
    column->addWidget(scrollingBody(this, &m_body), 1);
    m_stream = watch.cutWatchSummariesStream(std::move(teamId), game.id, this,
                                             [this](const QMap<QString, CutWatchSummary>& summaries) { rebuild(summaries); });
    // The cuts are known from the start, so they are listed without waiting for the stream's first
    // summaries.
    rebuild({});
}

// Walks the cuts and not the summaries, so a cut that has no summary still gets its row, in the
// order of the list.
void CutBreakdownSheet::rebuild(const QMap<QString, CutWatchSummary>& summaries)
{
    const AppTheme& theme = AppTheme::of(this);
    m_summaryLine->setText(cutBreakdownSummaryLine(m_row, m_cuts, summaries));
    clearBody(m_bodyWidgets);
    if (m_cuts.isEmpty()) {
        auto* note = new QLabel(u"This game has no cuts yet."_s);
        note->setObjectName(u"breakdown-note"_s);
        note->setContentsMargins(0, 16, 0, 0);
        addToBody(m_body, m_bodyWidgets, note);
        return;
    }
    // The same key picks this viewer's seconds out of each cut's summary.
    const QString key = m_row.viewerKey();
    for (qsizetype i = 0; i < m_cuts.size(); ++i) {
        const FilmCut& cut = m_cuts.at(i);
        const double seconds = cutSecondsOf(summaries, cut.id, key);
        // Any time above zero counts as seen: half a second gives the green eye and bright text,
        // exactly 0 the crossed-out eye and dimmed text.
        const bool seen = seconds > 0;
        // Dividers go before each row but the first, so three cuts make three rows and two
        // dividers. They are tracked in m_bodyWidgets like rows, so the next rebuild clears them
        // too.
        if (i > 0) {
            auto* divider = new QWidget();
            divider->setFixedHeight(1);
            // A plain child widget doesn't paint its background by itself; without this the Window
            // colour set below wouldn't show.
            divider->setAutoFillBackground(true);
            QPalette dividerPalette = divider->palette();
            dividerPalette.setColor(QPalette::Window, theme.colors.outlineVariant);
            divider->setPalette(dividerPalette);
            addToBody(m_body, m_bodyWidgets, divider);
        }
        auto* row = new QWidget();
        row->setObjectName(u"breakdown-row-"_s + cut.id);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(4, 4, 4, 4);
        line->setSpacing(12);
        auto* eye = new QLabel(row);
        eye->setObjectName(seen ? u"breakdown-seen"_s : u"breakdown-unseen"_s);
        eye->setPixmap(MaterialIcons::pixmap(seen ? u"visibility"_s : u"visibility_off"_s,
                                             seen ? QColor::fromRgb(kSeenGreen) : textColor(this, false), 20,
                                             devicePixelRatioF()));
        line->addWidget(eye);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        // The position is passed counting from 1, so the first cut is given 1 and not 0.
        auto* title = heading(cut.displayName(static_cast<int>(i) + 1), theme.text.bodyMedium, row, u"breakdown-name"_s);
        setTextColor(title, textColor(this, seen));
        auto* times = heading(formatCutTime(cut.startSec) + u" – "_s + formatCutTime(cut.endSec), theme.text.bodySmall, row,
                              u"breakdown-times"_s);
        setTextColor(times, textColor(this, false));
        texts->addWidget(title);
        texts->addWidget(times);
        line->addLayout(texts, 1);
        auto* trailing = heading(formatWatchTime(seconds), theme.text.bodyMedium, row, u"breakdown-time"_s);
        setTextColor(trailing, textColor(this, seen));
        line->addWidget(trailing);
        addToBody(m_body, m_bodyWidgets, row);
    }
}

// Finishes when the sheet is closed. The watch service is used again whenever a row is pressed, so
// it has to outlive the sheet and not just this call's first step.
QCoro::Task<void> showGameViewersSheet(QWidget* context, QList<FilmCut> cuts, FilmWatchService& watch, TeamService& team,
                                       Game game, QString teamId)
{
    auto* sheet = new BottomSheet(
        new ViewersSheet(std::move(teamId), std::move(game), std::move(cuts), watch, team, platform::Clock::system()));
    sheet->setObjectName(u"viewers-bottom-sheet"_s);
    sheet->setSnapFractions({0.4, 0.7, 0.95});
    sheet->setCurrentSnap(1);
    co_await sheet->open(context);
}
