/*
 * Runs the shared playbook screen with the tackle flavour.
 */
#include "tackle_playbook_screen.h"

using namespace Qt::StringLiterals;

TacklePlaybookScreen::TacklePlaybookScreen(QWidget* parent) : PlaybookScreen(PlaybookFlavor::tackle(), parent)
{
    setObjectName(u"TacklePlaybookScreen"_s);
}
