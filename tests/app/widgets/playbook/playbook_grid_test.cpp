// The playbook grid paints its cards without drawing thumbnails on the GUI thread: a card shows its
// white preview box until its thumbnail, drawn off the GUI thread, is ready, then the thumbnail;
// cards scrolled into view get theirs too.

#include <app/widgets/playbook/playbook_grid.h>

#include <app/controllers/playbook/playbook_plays_model.h>
#include <app/render/thumbnail_painter.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/play_thumbnail_renderer.h>
#include <app/widgets/playbook/playbook_play_card.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QPixmapCache>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A play of its own picture: one player across the field at a place of its own.
Play gridPlay(int n)
{
    Play play(u"p%1"_s.arg(n), LocalDateTime::fromLocal(QDate(2026, 1, 5), QTime(9, 0)));
    play.name = u"Play %1"_s.arg(n);
    play.players.append(Player{.id = u"x"_s, .position = {0.1 + 0.02 * (n % 40), 0.5}, .color = Qt::black, .label = u"X"_s});
    return play;
}

QString thumbnailKeyOf(const PlaybookPlayCard* card)
{
    return PlayThumbnail::pictureKey(ThumbnailPainter::contentKey(card->play()), FieldMode::defaultMode,
                                     card->thumbnailRect().size(), card->devicePixelRatioF(),
                                     PlaybookPlayCard::kPreviewRadius - 1.0);
}

bool isCached(const QString& key)
{
    QPixmap found;
    return QPixmapCache::find(key, &found);
}

// Whether the card, painted now, shows its play's thumbnail inside the preview's rounded corners.
bool showsItsThumbnail(PlaybookPlayCard* card)
{
    const QImage shown = card->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect box = card->thumbnailRect();
    const QImage expected =
        PlayThumbnail::renderImage(card->play(), FieldMode::defaultMode, box.size(), card->devicePixelRatioF(),
                                   PlaybookPlayCard::kPreviewRadius - 1.0)
            .convertToFormat(QImage::Format_ARGB32);
    const int inset = static_cast<int>(PlaybookPlayCard::kPreviewRadius);
    for (int y = inset; y < box.height() - inset; y += 3) {
        for (int x = inset; x < box.width() - inset; x += 3) {
            if (shown.pixel(box.left() + x, box.top() + y) != expected.pixel(x, y)) {
                return false;
            }
        }
    }
    return true;
}

class PlaybookGridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QPixmapCache::clear();
        QList<Play> plays;
        for (int n = 0; n < 60; ++n) {
            plays.append(gridPlay(n));
        }
        m_model.setItems(plays);
        m_grid = new PlaybookGrid(m_window.window());
        m_grid->setGeometry(m_window.window()->rect());
        m_grid->setModel(&m_model);
        m_grid->show();
    }

    KitTestWindow m_window{Brightness::light, {900, 500}};
    PlaybookPlaysModel m_model;
    PlaybookGrid* m_grid = nullptr;
};

TEST_F(PlaybookGridTest, AFirstPaintDrawsNoThumbnailAndEachCardShowsItsOwnOnceDrawn)
{
    const QList<PlaybookPlayCard*> cards = m_grid->visibleCards();
    ASSERT_FALSE(cards.isEmpty());
    // Painted at once, before the event loop turns: no thumbnail was drawn for the paint.
    const QImage first = m_window.window()->grab().toImage();
    ASSERT_FALSE(first.isNull());
    for (PlaybookPlayCard* card : cards) {
        EXPECT_FALSE(isCached(thumbnailKeyOf(card))) << card->play().name.toStdString();
    }
    const QRect box = cards.first()->thumbnailRect();
    const QImage waiting = cards.first()->grab().toImage();
    EXPECT_EQ(waiting.pixelColor(box.center()), QColor(Qt::white));

    ASSERT_TRUE(testing_support::waitUntil([&] {
        return std::all_of(cards.cbegin(), cards.cend(), [](PlaybookPlayCard* card) {
            return isCached(thumbnailKeyOf(card)) && !card->isWaitingForThumbnail();
        });
    }));
    for (PlaybookPlayCard* card : cards) {
        EXPECT_TRUE(showsItsThumbnail(card)) << card->play().name.toStdString();
    }
}

TEST_F(PlaybookGridTest, CardsScrolledIntoViewGetTheirThumbnails)
{
    ASSERT_TRUE(testing_support::waitUntil([&] { return m_grid->thumbnailRenderer()->pendingCount() == 0; }));
    // Scrolled down a screen at a time, faster than the thumbnails are drawn, to the bottom.
    QScrollBar* bar = m_grid->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(bar->value() + bar->pageStep());
        m_window.window()->grab();
    }
    const QList<PlaybookPlayCard*> cards = m_grid->visibleCards();
    ASSERT_FALSE(cards.isEmpty());
    EXPECT_EQ(cards.last()->play().id, m_model.at(m_model.rowCount() - 1).id);
    ASSERT_TRUE(testing_support::waitUntil([&] {
        m_window.window()->grab();
        return std::all_of(cards.cbegin(), cards.cend(), [](PlaybookPlayCard* card) {
            return isCached(thumbnailKeyOf(card)) && !card->isWaitingForThumbnail();
        });
    }));
    for (PlaybookPlayCard* card : cards) {
        EXPECT_TRUE(showsItsThumbnail(card)) << card->play().name.toStdString();
    }
}

} // namespace
