// A window that shows the film player kit without a film screen, for looking at it by hand (under
// Xvfb or on a desktop): a scripted video player's picture in the video box under the hold-to-speed
// layer, the cut strip with a few hundred cuts beneath it, the side and red-zone controls, and the
// key scheme, whose calls are written to standard output. The picture moves on its own so that the
// playhead and the hold speed can be watched. It is no test and runs until its window closes.

#include <app/models/film/collapsed_timeline.h>
#include <app/models/film/film_cut.h>
#include <app/models/film/film_shortcut_actions.h>
#include <app/theme/app_theme.h>
#include <app/widgets/film/cut_timeline.h>
#include <app/widgets/film/film_shortcut_scope.h>
#include <app/widgets/film/film_video_box.h>
#include <app/widgets/film/hold_to_speed.h>
#include <app/widgets/film/side_and_red_zone_controls.h>
#include <app/widgets/film/video_surface.h>

#include <tests/app/support/sample_film_strip.h>
#include <tests/support/doubles/fake_video_player.h>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QImage harnessPicture(QSize size, double seconds)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(20, 90, 40));
    gradient.setColorAt(1, QColor(40, 140, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 4));
    for (int yard = 1; yard < 10; ++yard) {
        const int x = yard * size.width() / 10;
        painter.drawLine(x, 0, x, size.height());
    }
    painter.setFont(QFont(u"Roboto"_s, 48, QFont::Bold));
    painter.drawText(image.rect(), Qt::AlignCenter, u"%1 s"_s.arg(seconds, 0, 'f', 1));
    return image;
}

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    platform::FakeVideoPlayer player;
    player.setDuration(7200);
    player.setVideoSize({1280, 720});
    player.setFrameImage(harnessPicture({1280, 720}, 0));
    QCoro::Task<bool> opening = player.open(QUrl(u"file:///harness.mp4"_s));
    Q_UNUSED(opening)

    QWidget window;
    window.setWindowTitle(u"Film player kit"_s);
    window.resize(1100, 760);
    AppTheme::applyTo(&window, Brightness::dark);
    auto* column = new QVBoxLayout(&window);

    double rate = 1.0;
    auto* surface = new VideoSurface();
    surface->setPlayer(&player);
    HoldToSpeed::Options options;
    options.aspectRatio = 16.0 / 9.0;
    options.onSpeed = [&rate](double speed) {
        rate = speed;
        say(u"speed %1"_s.arg(speed));
    };
    options.onRelease = [&rate] {
        rate = 1.0;
        say(u"release"_s);
    };
    options.onJumpBack = [&player](double seconds) {
        player.showFrameAt(std::max(0.0, player.position() - seconds));
        say(u"jump back %1"_s.arg(seconds));
    };
    options.onTap = [](QPointF) { say(u"tap"_s); };
    options.onSwipe = [](double velocity) { say(u"swipe %1"_s.arg(velocity)); };
    auto* layer = new HoldToSpeed(options, surface);
    column->addWidget(new FilmVideoBox(16.0 / 9.0, layer, 0.62));

    const QList<FilmCut> cuts = sample_film_strip::cuts();
    QList<double> markers;
    for (int i = 0; i < 20; ++i) {
        markers.append(i * 360.0 + 40);
    }
    auto* strip = new CutTimeline(CutTimeline::Callbacks{
        [](double t) { say(u"marker %1"_s.arg(t)); },
        [&player, &cuts](qsizetype i) {
            player.showFrameAt(cuts.at(i).startSec);
            say(u"play cut %1"_s.arg(i));
        },
        [&player](double t) { player.showFrameAt(t); },
    });
    strip->setContent(markers, cuts, 12, CollapsedTimeline({{1000, 1400}}, 7200));
    column->addWidget(strip);

    auto* controls = new SideAndRedZoneControls(u"O"_s, true, false, nullptr, nullptr);
    column->addWidget(controls, 0, Qt::AlignLeft);
    column->addStretch(1);

    FilmShortcutActions actions;
    actions.togglePlay = [] { say(u"key: play / pause"_s); };
    actions.split = [] { say(u"key: split"_s); };
    actions.undo = [] { say(u"key: undo"_s); };
    actions.trimEnd = [](double delta) { say(u"key: trim end %1"_s.arg(delta)); };
    new FilmShortcutScope(&window, actions);

    QTimer playback;
    QObject::connect(&playback, &QTimer::timeout, &window, [&] {
        const double next = player.position() + 0.04 * rate;
        player.setFrameImage(harnessPicture({1280, 720}, next));
        player.showFrameAt(next);
        strip->setPositionSec(player.position());
    });
    playback.start(40);

    window.show();
    return application.exec();
}
