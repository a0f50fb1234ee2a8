#include "tackle_playbook_screen.h"

#include <app/widgets/app_icon_button.h>

using namespace Qt::StringLiterals;

TacklePlaybookScreen::TacklePlaybookScreen(QWidget* parent) : PlaceholderPage(u"Tackle Playbook"_s, u"Coming soon"_s, parent)
{
    setObjectName(u"TacklePlaybookScreen"_s);
    addRouteAction(u"account_circle"_s, u"Account"_s, u"/account"_s)->setObjectName(u"accountButton"_s);
}
