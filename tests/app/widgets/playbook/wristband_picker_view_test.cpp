// The wristband picker's cards follow their plays: a play that changes, or rows that come, go or
// move, get the pictures of what the plays now draw.

#include <app/widgets/playbook/wristband_picker_view.h>

#include <app/controllers/playbook/print_picker_model.h>
#include <app/render/thumbnail_painter.h>
#include <app/widgets/play_thumbnail.h>
#include <app/widgets/play_thumbnail_renderer.h>
#include <app/widgets/playbook/wristband_card_delegate.h>

#include <tests/app/support/kit_test_window.h>
#include <tests/support/test_support.h>

#include <QPixmapCache>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A play of its own picture: one player at `x` across the field. Play "a" is tagged, so that its
// card's picture is smaller than the others' (a card keeping another's picture is seen even when
// they only change places).
Play playAt(const QString& id, double x)
{
    Play play(id, LocalDateTime::fromLocal(QDate(2026, 1, 5), QTime(9, 0)));
    play.name = id;
    play.players.append(Player{.id = u"x"_s, .position = {x, 0.5}, .color = Qt::black, .label = u"X"_s});
    if (id == u"a"_s) {
        play.tags.append(PlayTag{u"Red"_s, TagColor::red});
    }
    return play;
}

TEST(WristbandPickerView, EveryCardShowsThePictureOfWhatItsPlayNowDraws)
{
    QPixmapCache::clear();
    KitTestWindow window(Brightness::light, {900, 500});
    PrintPickerModel model;
    model.setItems({playAt(u"a"_s, 0.2), playAt(u"b"_s, 0.4), playAt(u"c"_s, 0.6)});
    auto* view = new WristbandPickerView(window.window());
    view->setPickerModel(&model);
    view->setGeometry(window.window()->rect());
    view->show();

    // Whether every card's picture, of its play as the model now holds it, has been drawn.
    const auto allDrawn = [&] {
        for (int row = 0; row < model.rowCount(); ++row) {
            const Play& play = model.at(row);
            const QRect box = WristbandCardDelegate::thumbnailRect(view->cardRect(row), !play.tags.isEmpty());
            QPixmap found;
            if (!QPixmapCache::find(PlayThumbnail::pictureKey(ThumbnailPainter::contentKey(play),
                                                              FieldMode::defaultMode, box.size(), 1.0, 0.0),
                                    &found)) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(testing_support::waitUntil(allDrawn));

    const struct {
        const char* what;
        QList<Play> plays;
    } cases[] = {
        {"a play moved its player", {playAt(u"a"_s, 0.2), playAt(u"b"_s, 0.45), playAt(u"c"_s, 0.6)}},
        {"a play came in first", {playAt(u"d"_s, 0.8), playAt(u"a"_s, 0.2), playAt(u"b"_s, 0.45), playAt(u"c"_s, 0.6)}},
        {"the first play went", {playAt(u"a"_s, 0.2), playAt(u"b"_s, 0.45), playAt(u"c"_s, 0.6)}},
        {"two plays changed places", {playAt(u"c"_s, 0.6), playAt(u"b"_s, 0.45), playAt(u"a"_s, 0.2)}},
    };
    for (const auto& c : cases) {
        // Only the pictures asked for from now on count.
        QPixmapCache::clear();
        model.setItems(c.plays);
        EXPECT_TRUE(testing_support::waitUntil(allDrawn)) << c.what;
    }
}

} // namespace
