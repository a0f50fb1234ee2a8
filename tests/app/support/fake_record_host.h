/*
 * Plays the host behind FilmTakeRecorder's channel in tests, over an in-process messenger whose
 * two ends belong to the host and the application. A call from the application side is logged
 * first and then answered by a replaceable function. The scripted host plugs in its own function,
 * which keeps the path of the open take and creates or deletes a real file as calls arrive. Events
 * travel the other way, from the host channel to the application.
 */
#pragma once

#include <app/services/film_take_recorder.h>

#include <engine/engine_messenger.h>
#include <engine/method_call.h>
#include <engine/method_channel.h>
#include <engine/method_outcome.h>
#include <engine/method_result.h>

#include <tests/support/test_support.h>

#include <QFile>
#include <QHash>
#include <QList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <utility>

#include <functional>
#include <memory>

// The host's end of the record channel, answering each call as the test says (none: null).
class FakeRecordHost {
public:
    using Answer = std::function<void(const engine::MethodCall& call, engine::MethodResult& result)>;

    // With `handled` false no handler is registered, so `calls` stays empty and `answer` is never
    // asked.
    explicit FakeRecordHost(bool handled = true)
        : m_hostChannel(m_messenger.hostSide(), QString::fromUtf16(FilmTakeRecorder::kChannel))
    {
        if (handled) {
            m_hostChannel.setMethodCallHandler(
                [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
                    // The call is logged before it is answered, so an answer function already
                    // finds it last in `calls`.
                    calls.append(call);
                    if (answer) {
                        answer(call, *result);
                    } else {
                        result->success();
                    }
                });
        }
    }

    engine::BinaryMessenger& appSide() { return m_messenger.appSide(); }
    engine::MethodChannel& hostChannel() { return m_hostChannel; }

    Answer answer;
    QList<engine::MethodCall> calls;

private:
    // Declared before the channel because members are built in this order and the channel's
    // constructor takes hostSide().
    engine::EngineMessenger m_messenger;
    engine::MethodChannel m_hostChannel;
};

// A host that records like the real one: "startTake" writes a file at the path, "stopTake" names
// it, "discard" and a capture end remove it. A method listed in `failures` answers with that
// error instead.
struct ScriptedRecordHost {
    struct Failure {
        QString code;
        QString message;
    };

    FakeRecordHost host;
    QHash<QString, Failure> failures;
    bool stopNamesNoFile = false;
    // Path given by the last "startTake"; empty once the take was stopped, abandoned or dropped.
    QString openTake;
    int sessionsStarted = 0;
    int sessionsStopped = 0;

    ScriptedRecordHost()
    {
        FilmTakeRecorder::installHostCallHandler(host.appSide());
        // The lambda keeps this object's address, so the object must stay where it was built while
        // calls can arrive.
        host.answer = [this](const engine::MethodCall& call, engine::MethodResult& result) { answer(call, result); };
    }

    void answer(const engine::MethodCall& call, engine::MethodResult& result)
    {
        // Looked up before anything else, so a failing call changes no counter, file or path:
        // after a failed "stopTake" the take is still open, and "stopSession" still removes its
        // file.
        const auto failure = failures.constFind(call.method);
        if (failure != failures.cend()) {
            result.error(failure->code, failure->message);
            return;
        }
        const QVariantMap arguments = call.argumentMap();
        if (call.method == QStringLiteral("startSession")) {
            ++sessionsStarted;
        } else if (call.method == QStringLiteral("stopSession")) {
            ++sessionsStopped;
            // An abandoned take goes with its session.
            if (!openTake.isEmpty()) {
                QFile::remove(std::exchange(openTake, QString()));
            }
        } else if (call.method == QStringLiteral("startTake")) {
            openTake = arguments.value(QStringLiteral("path")).toString();
            // The file closes at the end of this branch, before the success below is sent. Its
            // 1000 bytes match the "sizeBytes" that "stopTake" reports.
            QFile file(openTake);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1000, 'x'));
        } else if (call.method == QStringLiteral("stopTake")) {
            // Clearing the path hands the finished file over: a later "stopSession" finds no open
            // take and leaves the file on disk.
            const QString path = std::exchange(openTake, QString());
            result.success(stopNamesNoFile ? QVariantMap{{QStringLiteral("durationSec"), 3.0}}
                                           : QVariantMap{{QStringLiteral("path"), path},
                                                         {QStringLiteral("durationSec"), 3.456},
                                                         {QStringLiteral("sizeBytes"), 1000},
                                                         {QStringLiteral("modifiedMs"), qint64(1'760'000'000'000)}});
            // Already answered with a value, so the plain success at the end must not follow.
            return;
        } else if (call.method == QStringLiteral("discard")) {
            QFile::remove(arguments.value(QStringLiteral("path")).toString());
        }
        result.success();
    }

    // Tells the application that the capture ended, without waiting for its answer.
    void sendCaptureEnded(const QString& message)
    {
        // Only the event goes out; unlike endCapture(), the open take and its file stay.
        host.hostChannel().invokeMethod(QStringLiteral("recordEvent"),
                                        QVariantMap{{QStringLiteral("kind"), QStringLiteral("captureEnded")},
                                                    {QStringLiteral("message"), message}});
    }

    // The capture ends by itself: the host drops the open take and tells the application.
    void endCapture(const QString& message)
    {
        if (!openTake.isEmpty()) {
            // Removed before the event is sent, so the application finds the file gone when it
            // hears of the end.
            QFile::remove(std::exchange(openTake, QString()));
        }
        bool answered = false;
        host.hostChannel().invokeMethod(QStringLiteral("recordEvent"), QVariantMap{{QStringLiteral("kind"), QStringLiteral("captureEnded")}, {QStringLiteral("message"), message}},
                                        [&answered](const engine::MethodOutcome&) { answered = true; });
        EXPECT_TRUE(testing_support::waitUntil([&answered] { return answered; }));
    }
};
