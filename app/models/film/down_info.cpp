/*
 * Gives DownInfo a readable form, such as "DownInfo(3 pinned gained)", and a hash over those same
 * three fields.
 */
#include "down_info.h"

using namespace Qt::StringLiterals;

QString DownInfo::toString() const
{
    return u"DownInfo("_s + QString::number(down) + (pinned ? u" pinned"_s : QString())
        + (gained ? u" gained"_s : QString()) + u')';
}

size_t qHash(const DownInfo& info, size_t seed) noexcept
{
    return qHashMulti(seed, info.down, info.gained, info.pinned);
}
