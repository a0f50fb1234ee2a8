/*
 * Packs the designer's arguments into a map of plain values and reads them back. Reading checks
 * the type of each value, so a foreign or empty map still gives usable arguments.
 */
#include "designer_route.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

QVariant DesignerRouteArguments::toVariant() const
{
    // The groupId key is present even without a folder; its value is then an invalid QVariant.
    QVariantMap map{{u"startTutorial"_s, startTutorial},
                    {u"gameMode"_s, gameMode},
                    {u"isTackle"_s, mode == AppMode::tackle},
                    {u"groupId"_s, groupId ? QVariant(*groupId) : QVariant()}};
    return map;
}

DesignerRouteArguments DesignerRouteArguments::fromVariant(const QVariant& arguments)
{
    const QVariantMap map = arguments.toMap();
    const auto flag = [&](const QString& key) {
        const QVariant value = map.value(key);
        // The type is checked first because QVariant would also turn a text such as "true" or a
        // non-zero number into true.
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    DesignerRouteArguments read;
    read.startTutorial = flag(u"startTutorial"_s);
    read.gameMode = flag(u"gameMode"_s);
    read.mode = flag(u"isTackle"_s) ? AppMode::tackle : AppMode::flag;
    const QVariant group = map.value(u"groupId"_s);
    // An empty folder id counts as no folder.
    if (group.typeId() == QMetaType::QString && !group.toString().isEmpty()) {
        read.groupId = group.toString();
    }
    return read;
}
