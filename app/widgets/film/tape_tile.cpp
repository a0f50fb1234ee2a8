/*
 * Builds one row of the tapes list from a tape. Everything shown is laid out in the constructor
 * and nothing changes the icon or the labels afterwards, so a changed tape needs a new tile;
 * shows() tells whether the present one still fits. Clicks leave through three callbacks, each of
 * which may be empty: a tap on the row goes through the press and release handlers, while the
 * coach's buttons use their own clicked signals.
 */
#include <app/widgets/film/tape_tile.h>

#include <app/models/film/tapes_list.h>
#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_icon_button.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIconSize = 28;
constexpr int kDotSize = 10;
constexpr QRgb kNewDot = 0xFFFF5252;

// The leading icon, with the NEW dot at its top right corner.
class TileIcon : public QWidget {
public:
    TileIcon(const QString& icon, const QColor& color, QWidget* parent) : QWidget(parent)
    {
        // Half a dot is added to each side: 28 + 10 / 2 = 33. With the pixmap drawn 5 pixels down
        // and the dot placed at x = 33 - 10 = 23, y = 0, the dot's centre falls on (28, 5),
        // exactly the icon's top right corner.
        setFixedSize(kIconSize + kDotSize / 2, kIconSize + kDotSize / 2);
        m_pixmap = MaterialIcons::pixmap(icon, color, kIconSize, devicePixelRatioF());
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, kDotSize / 2, m_pixmap);
    }

private:
    QPixmap m_pixmap;
};

} // namespace

TapeTile::TapeTile(const FilmTape& tape, bool isCoach, bool isNew, platform::Timestamp now, Callbacks callbacks,
                   QWidget* parent)
    : QWidget(parent), m_tape(tape), m_isNew(isNew), m_callbacks(std::move(callbacks))
{
    setObjectName(tape.id);
    setCursor(Qt::PointingHandCursor);
    const QColor text = palette().color(QPalette::WindowText);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(16);

    auto* icon = new TileIcon(tape.published ? u"movie"_s : u"edit_note"_s,
                              AppTheme::withOpacity(text, tape.published ? 0.9 : 0.5), this);
    icon->setObjectName(u"tape-icon"_s);
    if (isNew) {
        auto* dot = new QWidget(icon);
        dot->setObjectName(u"unwatched-"_s + tape.id);
        dot->setFixedSize(kDotSize, kDotSize);
        // A radius of half the side turns the 10-pixel square into a disc. name() gives the colour
        // without its alpha, here #ff5252. A plain QWidget paints a style sheet background by
        // itself; a subclass would have to do more for that.
        dot->setStyleSheet(u"background: %1; border-radius: %2px;"_s.arg(QColor::fromRgba(kNewDot).name()).arg(kDotSize / 2));
        dot->move(icon->width() - kDotSize, 0);
    }
    row->addWidget(icon);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    m_title = new QLabel(tape.displayTitle(), this);
    m_title->setObjectName(u"tape-title"_s);
    QFont titleFont = AppTheme::of(this).text.titleMedium;
    titleFont.setBold(isNew);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    m_subtitle = new QLabel(tapeTileSubtitle(tape, isNew, now), this);
    m_subtitle->setObjectName(u"tape-subtitle"_s);
    m_subtitle->setFont(AppTheme::of(this).text.bodySmall);
    QPalette dim = m_subtitle->palette();
    dim.setColor(QPalette::WindowText, AppTheme::withOpacity(text, 0.65));
    m_subtitle->setPalette(dim);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);

    if (isCoach) {
        if (tape.published) {
            auto* viewers = new AppIconButton(u"visibility"_s, u"Who watched"_s, this);
            viewers->setObjectName(u"tape-viewers-"_s + tape.id);
            // Calling an empty std::function throws, so each callback is tested first. The tile is
            // the connection's context, which ends the connection with it.
            connect(viewers, &QAbstractButton::clicked, this, [this] {
                if (m_callbacks.onViewers) {
                    m_callbacks.onViewers();
                }
            });
            row->addWidget(viewers);
        }
        auto* edit = new AppIconButton(u"edit"_s, u"Edit"_s, this);
        edit->setObjectName(u"tape-edit-"_s + tape.id);
        connect(edit, &QAbstractButton::clicked, this, [this] {
            if (m_callbacks.onEdit) {
                m_callbacks.onEdit();
            }
        });
        row->addWidget(edit);
    }
}

QString TapeTile::titleText() const
{
    return m_title->text();
}

QString TapeTile::subtitleText() const
{
    return m_subtitle->text();
}

void TapeTile::mousePressEvent(QMouseEvent* event)
{
    // A QWidget ignores presses by default, which passes them on to its parent; accepting ends the
    // press at the tile.
    event->accept();
}

void TapeTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the tile before letting go cancels the tap, since the position is then outside
    // rect().
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_callbacks.onTap) {
        m_callbacks.onTap();
    }
}

bool TapeTile::shows(const FilmTape& tape, bool isNew) const
{
    // Cuts are compared by their number alone: swapping one cut for another still counts as the
    // same tile, adding a fourth to three does not. The time and the coach flag given to the
    // constructor take no part.
    return isNew == m_isNew && tape.id == m_tape.id && tape.displayTitle() == m_tape.displayTitle()
           && tape.mode == m_tape.mode && tape.cutIds.size() == m_tape.cutIds.size()
           && tape.published == m_tape.published && tape.publishedAt == m_tape.publishedAt;
}
