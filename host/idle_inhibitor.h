#pragma once

#include <QString>

namespace host {

// Keeps the display awake while held. Calls come from the main thread; begin and end alternate.
class IdleInhibitor {
public:
    virtual ~IdleInhibitor() = default;

    virtual void begin(const QString& reason) = 0;
    virtual void end() = 0;
};

} // namespace host
