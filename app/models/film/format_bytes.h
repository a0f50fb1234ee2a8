#pragma once

#include <QString>

// A byte count for upload rows: below 1024 the count and " B"; else the value in KB, MB, GB or TB
// (powers of 1024, TB at most) with one decimal below 100 and none from 100 on ("1.5 KB",
// "734 MB", "1024 KB" for 1048575, "1024 TB" for 2^50).
QString formatBytes(qint64 bytes);
