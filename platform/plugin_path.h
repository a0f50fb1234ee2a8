#pragma once

#include <QString>

namespace platform {

// Where a plug-in named `fileName` lies: beside the shared object (or program) that holds
// `anchor`, a function of the caller's. A program started by a relative name may be reported by
// that name: the program's own folder is the answer then.
QString pluginPathBeside(const void* anchor, const QString& fileName);

} // namespace platform
