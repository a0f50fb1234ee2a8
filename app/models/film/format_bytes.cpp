/*
 * Formats a byte count for display by dividing by 1024 until the value fits its unit.
 */
#include "format_bytes.h"

#include <array>

using namespace Qt::StringLiterals;

QString formatBytes(qint64 bytes)
{
    if (bytes < 1024) {
        return QString::number(bytes) + u" B"_s;
    }
    static constexpr std::array<char16_t, 4> kUnitLetters{u'K', u'M', u'G', u'T'};
    double value = double(bytes) / 1024.0;
    std::size_t unit = 0;
    // The second condition stops at T, the last letter. 734003200 bytes become 716800 and then
    // 700, shown as "700 MB".
    while (value >= 1024.0 && unit + 1 < kUnitLetters.size()) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', value >= 100.0 ? 0 : 1) + u' ' + QChar(kUnitLetters[unit]) + u'B';
}
