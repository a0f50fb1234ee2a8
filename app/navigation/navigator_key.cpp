#include "navigator_key.h"

#include <app/navigation/navigator.h>

NavigatorKey& appNavigatorKey()
{
    static NavigatorKey key;
    return key;
}
