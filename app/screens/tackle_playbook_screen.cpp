#include "tackle_playbook_screen.h"

using namespace Qt::StringLiterals;

TacklePlaybookScreen::TacklePlaybookScreen(QWidget* parent) : PlaybookPlaceholder(u"Tackle Playbook"_s, parent)
{
    setObjectName(u"TacklePlaybookScreen"_s);
}
