#pragma once

#include <QString>
#include <QVariant>

// The name a route was opened under and the arguments it was given. Page routes pushed as widgets
// may have an empty name.
struct RouteSettings {
    QString name;
    QVariant arguments;
};
