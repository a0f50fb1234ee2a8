#pragma once

#include <platform/auth/auth_service.h>
#include <platform/cloud_app.h>
#include <tests/support/doubles/fake_connectivity.h>

#include <tests/app/services/cloud_test_support.h>
#include <tests/support/test_support.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// An embedded cloud backend on a temporary folder, with helpers to sign users up, in and out as
// another device would.
class CloudTestApp {
public:
    CloudTestApp() : m_app(cloud_test::makeCloudApp(m_dir.path(), std::make_shared<platform::FakeConnectivity>())) {}
    // `adjust` changes the options further (a clock, a running server).
    explicit CloudTestApp(const std::function<void(platform::CloudApp::Options&)>& adjust)
        : m_app(cloud_test::makeCloudApp(m_dir.path(), std::make_shared<platform::FakeConnectivity>(), nullptr, adjust))
    {
    }

    platform::CloudApp& app() { return *m_app; }
    // The backend's data folder (another app opened on it is a restart of this one).
    QString directory() const { return m_dir.path(); }
    platform::AuthService& auth() { return m_app->embeddedAuth(); }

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

private:
    QTemporaryDir m_dir;
    std::unique_ptr<platform::CloudApp> m_app;
};
