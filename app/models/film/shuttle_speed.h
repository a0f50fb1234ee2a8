#pragma once

// The next shuttle speed after `current` (L, "Faster"): the first of 2, 4, 8 above current + 1e-9,
// else 8.
double nextShuttleSpeed(double current);
