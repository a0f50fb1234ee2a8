/*
 * Holds the process's one NavigatorKey, created on the first call.
 */
#include "navigator_key.h"

#include <app/utils/navigator.h>

NavigatorKey& appNavigatorKey()
{
    static NavigatorKey key;
    return key;
}
