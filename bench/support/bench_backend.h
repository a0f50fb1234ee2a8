#pragma once

#include <platform/cloud_app.h>
#include <platform/auth/password_hasher.h>
#include <tests/support/doubles/fake_connectivity.h>

#include <QString>

#include <memory>

namespace bench_backend {

// Options of an embedded backend for a benchmark on its own data folder: default settings, the
// cheapest password hash (sign-ups are set-up, not what is measured) and a connection that is
// always up. The server starts unless a caller turns it off.
inline platform::CloudApp::Options options(const QString& dataDirectory)
{
    platform::CloudApp::Options result;
    result.dataDirectory = dataDirectory;
    result.useDefaultSettings = true;
    result.hashCost = platform::PasswordHasher::Cost::minimal();
    result.connectivity = std::make_shared<platform::FakeConnectivity>();
    return result;
}

} // namespace bench_backend
