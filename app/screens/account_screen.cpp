#include "account_screen.h"

using namespace Qt::StringLiterals;

AccountScreen::AccountScreen(QWidget* parent) : PlaceholderPage(u"Account"_s, u"Coming soon"_s, parent)
{
    setObjectName(u"AccountScreen"_s);
}
