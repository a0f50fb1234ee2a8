#include "playbook_screen.h"

using namespace Qt::StringLiterals;

PlaybookScreen::PlaybookScreen(QWidget* parent) : PlaybookPlaceholder(u"Flag Playbook"_s, parent)
{
    setObjectName(u"PlaybookScreen"_s);
}
