#include "playbook_screen.h"

using namespace Qt::StringLiterals;

PlaybookScreen::PlaybookScreen(QWidget* parent) : PlaceholderPage(u"Flag Playbook"_s, u"Coming soon"_s, parent)
{
    setObjectName(u"PlaybookScreen"_s);
}
