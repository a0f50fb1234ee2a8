/*
 * Sets up the shared playbook tab screen for the defenses kind.
 */
#include "defenses_tab_screen.h"

using namespace Qt::StringLiterals;

DefensesTabScreen::DefensesTabScreen(AppMode mode, QWidget* parent)
    : PlaybookTabScreen(PlaybookTabKind::defenses, mode, parent)
{
    setObjectName(u"DefensesTabScreen"_s);
}
