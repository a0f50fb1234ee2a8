/*
 * Sets up the shared playbook tab screen for the formations kind.
 */
#include "formations_tab_screen.h"

using namespace Qt::StringLiterals;

FormationsTabScreen::FormationsTabScreen(AppMode mode, QWidget* parent)
    : PlaybookTabScreen(PlaybookTabKind::formations, mode, parent)
{
    setObjectName(u"FormationsTabScreen"_s);
}
