#include "tackle_playbook_screen.h"

#include <app/navigation/navigator.h>
#include <app/widgets/app_button.h>

#include <QVBoxLayout>
#include <QVariantMap>

using namespace Qt::StringLiterals;

TacklePlaybookScreen::TacklePlaybookScreen(QWidget* parent) : PlaybookPlaceholder(u"Tackle Playbook"_s, parent)
{
    setObjectName(u"TacklePlaybookScreen"_s);
    // Until the playbook is built, its way into the designer for a tackle play.
    auto* button = new AppButton(u"New Play"_s, AppButton::Variant::tonal, this);
    button->setObjectName(u"openDesigner"_s);
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (Navigator* navigator = Navigator::of(this)) {
            QCoro::Task<QVariant> designer = navigator->pushNamed(u"/designer"_s, QVariantMap{{u"isTackle"_s, true}});
            Q_UNUSED(designer)
        }
    });
    contentLayout()->insertWidget(0, button, 0, Qt::AlignHCenter);
    contentLayout()->insertSpacing(1, 8);
}
