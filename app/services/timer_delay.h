#pragma once

#include <app/services/cloud_timeout.h>

#include <qcoro/qcorotask.h>

// Completes after `delayMs` on a timer of `timers` (real timers when empty), resuming from the
// event loop, never inside the timer's own callback.
QCoro::Task<void> delayFor(int delayMs, TimerFactory timers);
