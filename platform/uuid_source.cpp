/*
 * Supplies random UUIDs from one shared source, and counted ones for tests: the number is
 * zero-padded to twelve digits, so 42 ends in "000000000042".
 */
#include "uuid_source.h"

#include <QUuid>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

class SystemUuidSource final : public UuidSource {
public:
    QString newUuid() override { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

} // namespace

UuidSource& UuidSource::system()
{
    static SystemUuidSource source;
    return source;
}

QString SequentialUuidSource::newUuid()
{
    return u"00000000-0000-4000-8000-%1"_s.arg(m_next++, 12, 10, QChar(u'0'));
}

} // namespace platform
