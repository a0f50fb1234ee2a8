#include "playbook_screen.h"

#include <app/widgets/app_icon_button.h>

using namespace Qt::StringLiterals;

PlaybookScreen::PlaybookScreen(QWidget* parent) : PlaceholderPage(u"Flag Playbook"_s, u"Coming soon"_s, parent)
{
    setObjectName(u"PlaybookScreen"_s);
    addRouteAction(u"account_circle"_s, u"Account"_s, u"/account"_s)->setObjectName(u"accountButton"_s);
}
