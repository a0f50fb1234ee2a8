#pragma once

#include <QString>

namespace platform {

// Makes identifiers: version-4 UUID text in lower case without braces.
class UuidSource {
public:
    virtual ~UuidSource() = default;
    virtual QString newUuid() = 0;

    static UuidSource& system();
};

// Hands out "00000000-0000-4000-8000-000000000001", "...002" and so on, for exact tests.
class SequentialUuidSource final : public UuidSource {
public:
    QString newUuid() override;

private:
    quint64 m_next = 1;
};

} // namespace platform
