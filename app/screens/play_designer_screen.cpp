#include "play_designer_screen.h"

using namespace Qt::StringLiterals;

PlayDesignerScreen::PlayDesignerScreen(bool startTutorial, bool gameMode, std::optional<QString> groupId, bool isTackle,
                                       QWidget* parent)
    : PlaceholderPage(u"Play Designer"_s, u"Coming soon"_s, parent), m_startTutorial(startTutorial),
      m_gameMode(gameMode), m_groupId(std::move(groupId)), m_isTackle(isTackle)
{
    setObjectName(u"PlayDesignerScreen"_s);
}
