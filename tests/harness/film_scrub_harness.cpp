// A window that plays one film with the real video player, for looking at scrubbing by hand
// (under Xvfb or on a desktop): the picture in a video surface, the cut strip beneath it over the
// film's whole length (a few plays marked on it), and a line with the player's state. Dragging
// along the strip seeks on every move, as the film screens do; each seek's answer is written to
// standard output. It is no test and runs until its window closes.
//
//   film_scrub_harness FILM [--play]     FILM: a local file or a stream address

#include <app/models/film/collapsed_timeline.h>
#include <app/models/film/film_cut.h>
#include <app/widgets/film/cut_timeline.h>
#include <app/widgets/film/video_surface.h>

#include <platform/video/media_video_player.h>

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QCoro::Task<void> seekAndSay(platform::MediaVideoPlayer* player, double seconds)
{
    const bool landed = co_await player->seek(seconds);
    say(u"seek %1: %2"_s.arg(seconds, 0, 'f', 3).arg(landed ? u"landed"_s : u"replaced or failed"_s));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() < 2) {
        say(u"usage: film_scrub_harness FILM [--play]"_s);
        return 2;
    }
    const QString film = arguments.at(1);
    const QUrl address = QFileInfo::exists(film) ? QUrl::fromLocalFile(QFileInfo(film).absoluteFilePath()) : QUrl(film);

    platform::MediaVideoPlayer player;
    QWidget window;
    window.setWindowTitle(u"Film scrub"_s);
    window.resize(1280, 860);
    auto* column = new QVBoxLayout(&window);
    auto* surface = new VideoSurface();
    surface->setPlayer(&player);
    column->addWidget(surface, 1);
    auto* state = new QLabel();
    column->addWidget(state);
    auto* strip = new CutTimeline(CutTimeline::Callbacks{
        [](double) {},
        [](qsizetype) {},
        [&player](double t) { seekAndSay(&player, t); },
    });
    column->addWidget(strip);

    QObject::connect(&player, &platform::VideoPlayer::tick, &window, [&] {
        strip->setPositionSec(player.position());
        state->setText(u"position %1 s of %2 s  %3%4"_s.arg(player.position(), 0, 'f', 3)
                           .arg(player.duration(), 0, 'f', 3)
                           .arg(player.isSeeking() ? u"seeking"_s : u"settled"_s)
                           .arg(player.hasError() ? u"  error: "_s + player.errorText() : QString()));
    });

    const bool play = arguments.contains(u"--play"_s);
    QCoro::connect(player.open(address), &window, [&](bool opened) {
        if (!opened) {
            say(u"open failed: "_s + player.errorText());
            return;
        }
        const double duration = player.duration();
        QList<FilmCut> cuts;
        for (double start = 2.0; start + 6.0 < duration; start += 12.0) {
            FilmCut cut;
            cut.id = u"c%1"_s.arg(cuts.size());
            cut.startSec = start;
            cut.endSec = start + 6.0;
            cuts.append(cut);
        }
        strip->setContent({}, cuts, -1, CollapsedTimeline({}, duration));
        say(u"opened: %1 s, %2x%3"_s.arg(duration).arg(player.videoSize().width()).arg(player.videoSize().height()));
        if (play) {
            player.play();
        }
    });

    window.show();
    return application.exec();
}
