#pragma once

#include <app/utils/manual_timer_source.h>

#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <platform/connectivity/fake_connectivity.h>

#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// An embedded cloud backend on a temporary folder, made the default app while it lives, with a
// cheap password hash and no server; plus manual timers for the time-outs of code under test.
class CloudTestApp {
public:
    CloudTestApp()
    {
        platform::CloudApp::Options options;
        options.dataDirectory = m_dir.path();
        options.useDefaultSettings = true;
        options.hashCost = platform::PasswordHasher::Cost::minimal();
        options.connectivity = std::make_shared<platform::FakeConnectivity>();
        options.startServer = false;
        QString error;
        m_app = platform::CloudApp::create(options, &error);
        EXPECT_TRUE(m_app) << error.toStdString();
        platform::CloudApp::setDefaultApp(m_app.get());
    }
    ~CloudTestApp()
    {
        platform::CloudApp::setDefaultApp(nullptr);
    }

    platform::CloudApp& app() { return *m_app; }
    platform::AuthService& auth() { return m_app->auth(); }
    QString dataDirectory() const { return m_dir.path(); }

    // Creates an account and signs it in; answers its uid.
    QString signUp(const QString& email, const QString& password = QStringLiteral("secret1"))
    {
        auto credential = testing_support::runTask(auth().createUserWithEmailAndPassword(email, password));
        EXPECT_TRUE(credential.has_value());
        return credential ? credential->user.uid : QString();
    }
    void signIn(const QString& email, const QString& password = QStringLiteral("secret1"))
    {
        EXPECT_TRUE(testing_support::runTask(auth().signInWithEmailAndPassword(email, password)).has_value());
    }
    void signOut() { EXPECT_TRUE(testing_support::runTask(auth().signOut())); }

    // Timers handed out by timerFactory(), in the order they were made.
    std::function<std::unique_ptr<TimerSource>()> timerFactory()
    {
        return [this] {
            auto timer = std::make_unique<ManualTimerSource>();
            m_timers.push_back(timer.get());
            return std::unique_ptr<TimerSource>(std::move(timer));
        };
    }
    const std::vector<ManualTimerSource*>& timers() const { return m_timers; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<platform::CloudApp> m_app;
    std::vector<ManualTimerSource*> m_timers;
};
