// A stand-in for the team server's client plug-in, for the tests of how the cloud app loads it: it
// serves nothing and refuses every request, telling in its reason what it was given.

#include <platform/remote_backend_plugin.h>

using namespace Qt::StringLiterals;

extern "C" __attribute__((visibility("default"))) bool
gridwright_remote_backend(const platform::RemoteBackendRequest* request, platform::RemoteBackend* /*backend*/,
                          QString* error)
{
    *error = u"stand-in refuses version %1, %2, %3 certificate bytes, data in %4"_s.arg(
        QString::number(request->interfaceVersion), request->address.toString(),
        QString::number(request->certificatePem.size()), request->dataDirectory);
    return false;
}
