#include <app/services/film_take_recorder.h>

FilmTakeRecorder::FilmTakeRecorder(platform::VideoPlayerFactory makePlayer) : m_makePlayer(std::move(makePlayer)) {}

FilmTakeRecorder::FilePlayer FilmTakeRecorder::filePlayer(const QString& path) const
{
    FilePlayer made;
    made.address = QUrl::fromLocalFile(path);
    if (m_makePlayer) {
        made.player = m_makePlayer();
    }
    return made;
}
