#pragma once

#include <QHashFunctions>
#include <QString>

// The down derived for one cut.
struct DownInfo {
    // 1..4.
    int down = 1;
    // The play gained a first down.
    bool gained = false;
    // The down comes from the cut's pinned down rather than from the chain.
    bool pinned = false;

    // "DownInfo(3 pinned gained)"; " pinned" and " gained" only when set.
    QString toString() const;

    friend bool operator==(const DownInfo&, const DownInfo&) = default;
};

size_t qHash(const DownInfo& info, size_t seed = 0) noexcept;
