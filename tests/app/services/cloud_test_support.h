#pragma once

#include <app/services/cloud_timeout.h>
#include <app/services/firebase_service.h>
#include <tests/support/doubles/manual_timer_source.h>

#include <platform/auth/apple_sign_in_provider.h>
#include <platform/auth/auth_service.h>
#include <platform/auth/google_sign_in_provider.h>
#include <platform/backend_error.h>
#include <platform/cloud_app.h>
#include <tests/support/doubles/fake_connectivity.h>
#include <platform/documents/document_database.h>
#include <platform/documents/document_rules.h>

#include <QMutex>

#include <tests/support/doubles/fake_clock.h>
#include <tests/support/test_support.h>

#include <QSet>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace cloud_test {

// An embedded cloud app on a folder of its own (or a given one, for a second "device"), with
// connectivity the test drives, cheap password hashing and no server; `adjust` may change the
// options further.
inline std::unique_ptr<platform::CloudApp> makeCloudApp(const QString& directory,
                                                        std::shared_ptr<platform::FakeConnectivity> connectivity,
                                                        platform::Clock* clock = nullptr,
                                                        const std::function<void(platform::CloudApp::Options&)>& adjust = {})
{
    platform::CloudApp::Options options;
    options.dataDirectory = directory;
    options.useDefaultSettings = true;
    options.hashCost = platform::PasswordHasher::Cost::minimal();
    options.connectivity = std::move(connectivity);
    options.startServer = false;
    options.clock = clock;
    if (adjust) {
        adjust(options);
    }
    QString error;
    std::unique_ptr<platform::CloudApp> app = platform::CloudApp::create(options, &error);
    EXPECT_TRUE(app) << error.toStdString();
    return app;
}

// The requests the database judged, in order: "L:<collection>" for each query, "W:<path>" for each
// document written, "D:<path>" for each deletion. Installed as the database's rules in front of
// the usual ones (a user's own documents); `deny` refuses requests whose path contains it.
struct RuleTrace {
    QMutex mutex;
    QStringList events;
    QString deny;

    QStringList take()
    {
        const QMutexLocker lock(&mutex);
        return std::exchange(events, {});
    }
    QStringList writes(const QString& pathPart)
    {
        const QMutexLocker lock(&mutex);
        return events.filter(QStringLiteral("W:")).filter(pathPart);
    }
};

inline std::shared_ptr<RuleTrace> traceRules(platform::CloudApp& app)
{
    using Rules = platform::DocumentRules;
    auto trace = std::make_shared<RuleTrace>();
    auto rules = std::make_shared<Rules>();
    rules->allow(QStringLiteral("users/{uid}/{rest=**}"), Rules::kAll, [trace](const Rules::Request& request) {
        const QMutexLocker lock(&trace->mutex);
        if (request.operation == Rules::Operation::List && request.isCollection) {
            trace->events.append(QStringLiteral("L:") + request.path);
        } else if (request.operation == Rules::Operation::Create || request.operation == Rules::Operation::Update) {
            trace->events.append(QStringLiteral("W:") + request.path);
        } else if (request.operation == Rules::Operation::Delete) {
            trace->events.append(QStringLiteral("D:") + request.path);
        }
        return false;
    });
    rules->allow(QStringLiteral("users/{uid}/{rest=**}"), Rules::kAll, [trace](const Rules::Request& request) {
        QString deny;
        {
            const QMutexLocker lock(&trace->mutex);
            deny = trace->deny;
        }
        return request.caller.isSignedIn() && request.caller.uid == request.param(QStringLiteral("uid")) &&
               (deny.isEmpty() || !request.path.contains(deny));
    });
    app.database()->setRules(rules);
    return trace;
}

// Timers that move only when the test advances them, all at once.
class ManualTimers {
public:
    TimerFactory factory()
    {
        std::shared_ptr<Registry> registry = m_registry;
        return [registry] { return std::make_unique<Timer>(registry); };
    }
    // Moves every live timer on; calls that fall due run their time-outs through the event loop.
    void advanceAll(int ms)
    {
        const QSet<Timer*> live = m_registry->timers;
        for (Timer* timer : live) {
            if (m_registry->timers.contains(timer)) {
                timer->advanceMs(ms);
            }
        }
    }
    int activeCount() const
    {
        int count = 0;
        for (Timer* timer : m_registry->timers) {
            count += timer->isActive() ? 1 : 0;
        }
        return count;
    }

private:
    class Timer;
    struct Registry {
        QSet<Timer*> timers;
    };
    class Timer final : public TimerSource {
    public:
        explicit Timer(std::shared_ptr<Registry> registry) : m_registry(std::move(registry)) { m_registry->timers.insert(this); }
        ~Timer() override { m_registry->timers.remove(this); }
        void start(int delayMs, std::function<void()> onTimeout) override { m_inner.start(delayMs, std::move(onTimeout)); }
        void stop() override { m_inner.stop(); }
        bool isActive() const override { return m_inner.isActive(); }
        int delayMs() const override { return m_inner.delayMs(); }
        void advanceMs(int ms) { m_inner.advanceMs(ms); }

    private:
        std::shared_ptr<Registry> m_registry;
        ManualTimerSource m_inner;
    };

    std::shared_ptr<Registry> m_registry = std::make_shared<Registry>();
};

// What the scripted Google and Apple sign-ins answer next.
struct SignInScript {
    std::optional<platform::GoogleAccount> googleAccount;
    std::optional<platform::AppleIdCredential> appleCredential;
    std::optional<platform::BackendError> failure;
    int googleSignIns = 0;
    int googleSignOuts = 0;
    QStringList hashedNonces;
};

class ScriptedGoogleSignIn final : public platform::GoogleSignInProvider {
public:
    explicit ScriptedGoogleSignIn(std::shared_ptr<SignInScript> script) : m_script(std::move(script)) {}
    QCoro::Task<std::optional<platform::GoogleAccount>> signIn() override
    {
        ++m_script->googleSignIns;
        if (m_script->failure) {
            throw *m_script->failure;
        }
        // A copy: co_return of a member would move it out of the script.
        const std::optional<platform::GoogleAccount> account = m_script->googleAccount;
        co_return account;
    }
    QCoro::Task<void> signOut() override
    {
        ++m_script->googleSignOuts;
        co_return;
    }

private:
    std::shared_ptr<SignInScript> m_script;
};

class ScriptedAppleSignIn final : public platform::AppleSignInProvider {
public:
    explicit ScriptedAppleSignIn(std::shared_ptr<SignInScript> script) : m_script(std::move(script)) {}
    QCoro::Task<std::optional<platform::AppleIdCredential>> requestCredential(QString hashedNonce) override
    {
        m_script->hashedNonces.append(hashedNonce);
        if (m_script->failure) {
            throw *m_script->failure;
        }
        const std::optional<platform::AppleIdCredential> credential = m_script->appleCredential;
        co_return credential;
    }

private:
    std::shared_ptr<SignInScript> m_script;
};

// Service options with scripted sign-in clients and manual timers.
inline FirebaseService::Options scriptedOptions(const std::shared_ptr<SignInScript>& script, ManualTimers* timers = nullptr)
{
    FirebaseService::Options options;
    options.makeGoogleSignIn = [script] { return std::make_unique<ScriptedGoogleSignIn>(script); };
    options.makeAppleSignIn = [script] { return std::make_unique<ScriptedAppleSignIn>(script); };
    if (timers != nullptr) {
        options.timers = timers->factory();
    }
    return options;
}

// The failure of a task as "code: message" (what()), empty when it succeeded.
using testing_support::failureOf;

// Runs a task and answers its value (a default one when it failed or hung, which fails the test
// at the caller's line).
template <typename T>
T run(QCoro::Task<T> task, std::source_location where = std::source_location::current())
{
    return testing_support::runTask(std::move(task), 10000, where).value_or(T());
}

inline void run(QCoro::Task<void> task, std::source_location where = std::source_location::current())
{
    testing_support::runTask(std::move(task), 10000, where);
}

} // namespace cloud_test
