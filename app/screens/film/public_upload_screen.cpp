#include "public_upload_screen.h"

using namespace Qt::StringLiterals;

PublicUploadScreen::PublicUploadScreen(QString token, QWidget* parent)
    : PlaceholderPage(u"Upload Film"_s, u"Coming soon"_s, parent), m_token(std::move(token))
{
    setObjectName(u"PublicUploadScreen"_s);
}
