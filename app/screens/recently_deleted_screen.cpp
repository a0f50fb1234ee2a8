/*
 * Shows a placeholder page with the title "Recently Deleted" and "Coming soon".
 */
#include "recently_deleted_screen.h"

using namespace Qt::StringLiterals;

RecentlyDeletedScreen::RecentlyDeletedScreen(QWidget* parent)
    : PlaceholderPage(u"Recently Deleted"_s, u"Coming soon"_s, parent)
{
    setObjectName(u"RecentlyDeletedScreen"_s);
}
