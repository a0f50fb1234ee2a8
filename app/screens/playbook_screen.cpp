#include "playbook_screen.h"

#include <app/navigation/navigator.h>
#include <app/widgets/app_button.h>

#include <QVBoxLayout>
#include <QVariantMap>

using namespace Qt::StringLiterals;

PlaybookScreen::PlaybookScreen(QWidget* parent) : PlaceholderPage(u"Flag Playbook"_s, u"Coming soon"_s, parent)
{
    setObjectName(u"PlaybookScreen"_s);
    // Until the playbook is built, its two ways into the designer: a new play and the tutorial.
    const auto addDesignerButton = [this](const QString& name, const QString& text, bool startTutorial) {
        auto* button = new AppButton(text, AppButton::Variant::tonal, this);
        button->setObjectName(name);
        connect(button, &QAbstractButton::clicked, this, [this, startTutorial] {
            if (Navigator* navigator = Navigator::of(this)) {
                QCoro::Task<QVariant> designer =
                    navigator->pushNamed(u"/designer"_s, QVariantMap{{u"startTutorial"_s, startTutorial}});
                Q_UNUSED(designer)
            }
        });
        contentLayout()->addWidget(button, 0, Qt::AlignHCenter);
    };
    addDesignerButton(u"openDesigner"_s, u"New Play"_s, false);
    addDesignerButton(u"startTutorial"_s, u"Tutorial"_s, true);
}
