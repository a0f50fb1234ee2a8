/*
 * Resolves the plug-in's entry function and calls it for the PrintMedia object; when either step
 * gives null, the caller gets null and a message written through `error`, which must point to a
 * string.
 */
#include "print_media_library.h"

#include <app/widgets/print_media.h>

#include <platform/plugin_library.h>

using namespace Qt::StringLiterals;

const PrintMedia* PrintMediaLibrary::load(QString* error)
{
    QString reason;
    const auto entry = reinterpret_cast<PrintMediaEntry>(platform::PluginLibrary::resolve(kFileName, kPrintMediaEntryPoint, &reason));
    const PrintMedia* media = entry != nullptr ? entry() : nullptr;
    if (media == nullptr) {
        *error = u"The print tools cannot be loaded: %1"_s.arg(reason);
    }
    return media;
}
