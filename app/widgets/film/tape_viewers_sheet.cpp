/*
 * Joins two live streams, a tape's watch summary and the team's members, into a list of who
 * watched how much. Each event replaces its half of the state and calls rebuild(), which works out
 * the entries from both halves and makes all rows anew, so the streams may deliver in either
 * order. Photos are loaded by a coroutine per row that can outlast the row or the whole sheet,
 * hence its guarded pointers. The function at the end puts the sheet into a bottom sheet and waits
 * for it to close.
 */
#include <app/widgets/film/tape_viewers_sheet.h>

#include <app/services/film_service_exception.h>
#include <app/services/film_watch_service.h>
#include <app/services/network_image_loader.h>
#include <app/services/team_service.h>
#include <app/theme/app_theme.h>
#include <app/widgets/app_avatar.h>
#include <app/widgets/bottom_sheet.h>
#include <app/widgets/view_task.h>

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kCompleteGreen = 0xFF4CAF50;
constexpr int kRingSize = 40;
constexpr qreal kDimmed = 0.45;

// The share a member watched as a ring with the number in its centre.
class PercentRing : public QWidget {
public:
    PercentRing(int percent, QColor color, QWidget* parent) : QWidget(parent), m_percent(percent), m_color(color)
    {
        setFixedSize(kRingSize, kRingSize);
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 4 wide and straddles its path, so 2 pixels fall outside it. An inset of 3
        // keeps the ring whole within the widget, with 1 pixel to spare.
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(AppTheme::withOpacity(palette().color(QPalette::WindowText), 0.15), 4));
        painter.drawEllipse(ring);
        painter.setPen(QPen(m_color, 4, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // arc starts at the top (90 degrees) and its negative span runs clockwise: 25 percent
        // gives -1440, a quarter turn. The clamp limits the arc alone; the number in the centre is
        // written as it was given.
        painter.drawArc(ring, 90 * 16, -static_cast<int>(360.0 * 16 * std::clamp(m_percent, 0, 100) / 100.0));
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_percent));
    }

private:
    int m_percent;
    QColor m_color;
};

QLabel* textLine(const QString& text, const QFont& font, qreal opacity, QWidget* parent, const QString& key)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(key);
    label->setFont(font);
    // The film screens' sheets are dark whatever the application's theme; the sheet is made before
    // it joins the bottom sheet, so the ink is the dark theme's, not the palette it is made under.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppTheme::withOpacity(AppTheme::dark().colors.onSurface, opacity));
    label->setPalette(palette);
    return label;
}

} // namespace

TapeViewersSheet::TapeViewersSheet(QString teamId, FilmTape tape, FilmWatchService* watch, TeamService* team,
                                   QWidget* parent)
    : QWidget(parent), m_teamId(std::move(teamId)), m_tape(std::move(tape)),
      m_images(std::make_unique<NetworkImageLoader>())
{
    setObjectName(u"tape-viewers-sheet"_s);
    const AppTheme& theme = AppTheme::of(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 16);
    column->setSpacing(4);
    column->addWidget(textLine(tapeViewersTitle(m_tape), theme.text.titleMedium, 1.0, this, u"tape-viewers-title"_s));
    m_summaryLine = textLine(QString(), theme.text.bodySmall, 0.7, this, u"tape-viewers-summary"_s);
    column->addWidget(m_summaryLine);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    m_rowsBox = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_rowsBox);
    m_rows->setContentsMargins(0, 8, 0, 0);
    m_rows->setSpacing(0);
    // This stretch stays the last item for good. It pushes a short list to the top, and rebuild()
    // counts on it when clearing and inserting rows.
    m_rows->addStretch(1);
    scroll->setWidget(m_rowsBox);
    // After setWidget, which turns the widget's background filling on.
    m_rowsBox->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    // A failing stream leaves the empty summary or no members.
    if (watch != nullptr) {
        // The streams are opened after the summary line and the rows' layout exist, because
        // summaryChanged() and membersChanged() rebuild at once and use both.
        m_summaryStream = watch->tapeWatchSummaryStream(
            m_teamId, m_tape.id, this, [this](const GameWatchSummary& summary) { summaryChanged(summary); },
            [this](const FilmServiceException&) { summaryChanged({}); });
    }
    if (team != nullptr) {
        m_membersStream = team->membersStream(
            m_teamId, this, [this](const QList<TeamMember>& members) { membersChanged(members); },
            [this](const FilmServiceException&) { membersChanged({}); });
    }
    // Puts up the empty state, so the sheet is complete even with no service or before the first
    // event.
    rebuild();
}

TapeViewersSheet::~TapeViewersSheet() = default;

void TapeViewersSheet::summaryChanged(const GameWatchSummary& summary)
{
    m_summary = summary;
    rebuild();
}

void TapeViewersSheet::membersChanged(const QList<TeamMember>& members)
{
    m_members = members;
    rebuild();
}

void TapeViewersSheet::rebuild()
{
    // Entries always come from both stored halves, so an event of one stream keeps what the other
    // last delivered.
    m_entries = tapeViewerEntries(m_members, m_summary);
    m_summaryLine->setText(tapeViewersSummaryLine(m_entries, m_summary.totalSeconds));
    // One item left means just the stretch is left.
    while (m_rows->count() > 1) {
        QLayoutItem* item = m_rows->takeAt(0);
        if (QWidget* widget = item->widget()) {
            // takeAt() removes a row from the layout but not from its parent, where it would stay
            // visible over the new rows. It is therefore hidden and detached now, and destroyed
            // later by the event loop, so a handler of that row still running can finish.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // The layout gives up the item with takeAt(), so it must be deleted here; that does not
        // delete the row widget.
        delete item;
    }
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        QWidget* row = makeRow(m_entries.at(i));
        // Index i puts each row after the earlier ones and before the stretch. A widget made under
        // a parent already on screen starts hidden, so the row is shown explicitly.
        m_rows->insertWidget(static_cast<int>(i), row);
        row->show();
    }
}

QWidget* TapeViewersSheet::makeRow(const TapeViewerEntry& entry)
{
    const AppTheme& theme = AppTheme::of(this);
    const bool watched = entry.hasWatched();
    auto* row = new QWidget(m_rowsBox);
    row->setObjectName(u"tape-viewer-"_s + entry.member.uid);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);
    auto* avatar = new AppAvatar(entry.member.nameOrFallback(), 40, row);
    avatar->setInitials(entry.member.initials());
    avatar->setDiscColor(QColor(0x42, 0x42, 0x42));
    line->addWidget(avatar);
    // Without a loadable address the avatar keeps its initials. Otherwise they stand until the
    // picture arrives, as the row does not wait for it.
    if (entry.member.photoUrl && NetworkImageLoader::isLoadableAddress(*entry.member.photoUrl)) {
        detachViewTask(this, loadPhoto(avatar, *entry.member.photoUrl), u"Couldn't load a picture: "_s);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(textLine(entry.member.nameOrFallback(), theme.text.bodyLarge, watched ? 1.0 : kDimmed, row,
                              u"tape-viewer-name"_s));
    // The time is read when the row is made, so the line stays as it is until the next rebuild.
    const platform::Timestamp now = platform::Timestamp::fromMSecs(QDateTime::currentMSecsSinceEpoch());
    // This line has opacity 0.45 + 0.2 = 0.65 for everyone; only the name drops to 0.45 for a
    // member who has not watched.
    texts->addWidget(
        textLine(tapeViewerLine(m_tape, entry, now), theme.text.bodySmall, kDimmed + 0.2, row, u"tape-viewer-line"_s));
    line->addLayout(texts, 1);
    if (watched) {
        const int percent = tapeViewerPercent(m_tape, entry);
        const QColor color = percent >= 100 ? QColor::fromRgba(kCompleteGreen) : theme.colors.primary;
        auto* ring = new PercentRing(percent, color, row);
        ring->setObjectName(u"tape-viewer-ring"_s);
        line->addWidget(ring);
    }
    return row;
}

// Both parameters are taken by value because the coroutine goes on after makeRow() has returned,
// when references could dangle.
QCoro::Task<void> TapeViewersSheet::loadPhoto(QPointer<QWidget> avatar, QString address)
{
    NetworkImageLoader* images = m_images.get();
    const QPointer<QWidget> self(this);
    const std::optional<QImage> image = co_await images->load(QUrl(address));
    // While the picture loaded, a rebuild may have destroyed the row, or the sheet may have
    // closed; the QPointers are null then and the image is dropped. No image leaves the initials.
    if (self && avatar && image) {
        // The cast holds because makeRow(), the one caller, passes an AppAvatar. Any new caller
        // must do the same.
        static_cast<AppAvatar*>(avatar.data())->setImage(*image);
    }
}

QCoro::Task<void> showTapeViewersSheet(QWidget* context, FilmTape tape, QString teamId, FilmWatchService* watch,
                                       TeamService* team)
{
    auto* sheet = new BottomSheet(new TapeViewersSheet(std::move(teamId), std::move(tape), watch, team));
    sheet->setObjectName(u"tape-viewers-bottom-sheet"_s);
    sheet->setSnapFractions({0.4, 0.7, 0.95});
    // An index into the list above: 1 is 0.7. It has to be adjusted if the fractions change.
    sheet->setCurrentSnap(1);
    co_await sheet->open(context);
}
