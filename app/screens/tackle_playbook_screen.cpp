#include "tackle_playbook_screen.h"

using namespace Qt::StringLiterals;

TacklePlaybookScreen::TacklePlaybookScreen(QWidget* parent) : PlaceholderPage(u"Tackle Playbook"_s, u"Coming soon"_s, parent)
{
    setObjectName(u"TacklePlaybookScreen"_s);
}
