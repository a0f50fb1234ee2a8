#pragma once

#include <QString>

namespace testing_support {

// The connection string of a new database from the template on the program's cluster; empty
// text, with a test failure, when PostgreSQL cannot be used. (Apart from the cluster, which
// benchmarks use without GoogleTest.)
QString newTestDatabase();

} // namespace testing_support
