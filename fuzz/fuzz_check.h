#pragma once

#include <QString>
#include <QVariant>

// What every fuzz target checks, and how it fails: a broken property aborts the process (which
// libFuzzer reports with the input that broke it), after printing what was expected.
namespace fuzz {

// Aborts with `what` unless `holds`.
void require(bool holds, const char* what);
// Aborts unless a refusal gives its reason.
void requireReason(const QString& reason, const char* reader);
// Equality that misses nothing a codec could lose: kinds are compared (1 is not 1.0), reals bit by
// bit (NaN equals the same NaN, -0.0 differs from 0.0), texts code unit by code unit, maps key by key.
bool sameValue(const QVariant& a, const QVariant& b);

} // namespace fuzz
