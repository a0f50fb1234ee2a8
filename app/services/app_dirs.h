#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

// The application's own folder for local files (upload jobs, recorded takes): the writable
// application data location, created when missing. Fails with std::runtime_error when it cannot
// be created.
QCoro::Task<QString> appDataDirectory();

// The folder of recorded take files under the application's data folder ("film_takes"); it is not
// created here.
QString appTakesFolder();
