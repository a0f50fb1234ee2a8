#pragma once

#include <QVariant>

class QObject;

// The value of the dynamic property `name` on the nearest object that carries it, from `context`
// up through its parents; an invalid QVariant when none does. Views find what an ancestor scope
// provides this way (the provider registry, the navigator key, the message host).
QVariant nearestProperty(const QObject* context, const char* name);
