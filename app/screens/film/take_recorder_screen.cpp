#include <app/screens/film/take_recorder_screen.h>

using namespace Qt::StringLiterals;

TakeRecorderScreen::TakeRecorderScreen(QString teamId, FilmTape tape, int startIndex, QWidget* parent)
    : PlaceholderPage(u"Record"_s, u"Coming soon"_s, parent), m_teamId(std::move(teamId)), m_tape(std::move(tape)),
      m_startIndex(startIndex)
{
    setObjectName(u"TakeRecorderScreen"_s);
    setProperty("teamId", m_teamId);
    setProperty("tapeId", m_tape.id);
    setProperty("startIndex", m_startIndex);
}
