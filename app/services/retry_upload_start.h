#pragma once

#include <app/services/cloud_timeout.h>
#include <app/services/film_upload_exception.h>
#include <app/services/timer_delay.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Runs `run` until it succeeds, at most three times: a FilmUploadException that
// isRetryableUploadFailure allows is tried again after 1 s and then 2 s; any other failure, and
// the failure of the third try, is passed on unchanged.
template <typename T>
QCoro::Task<T> retryUploadStart(std::function<QCoro::Task<T>()> run, TimerFactory timers = {})
{
    int pauseMs = 1000;
    for (int attempt = 1;; ++attempt) {
        bool retry = false;
        try {
            T result = co_await run();
            co_return result;
        } catch (const FilmUploadException& error) {
            if (!isRetryableUploadFailure(error.code(), error.message()) || attempt >= 3) {
                throw;
            }
            retry = true;
        }
        if (retry) {
            co_await delayFor(pauseMs, timers);
            pauseMs *= 2;
        }
    }
}
