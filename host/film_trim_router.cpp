/*
 * Sends each film call to one of three services, chosen by exact method name. The services are
 * children of the router and are deleted with it.
 */
#include "film_trim_router.h"

#include <host/film_file_picker.h>
#include <host/film_probe.h>
#include <host/film_trimmer.h>

#include <engine/method_call.h>
#include <engine/method_result.h>

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace host {

FilmTrimRouter::FilmTrimRouter(QWidget* window, Folders folders, QObject* parent)
    : QObject(parent),
      m_trimmer(new FilmTrimmer(folders.clips, this)),
      m_probe(new FilmProbe(this)),
      m_picker(new FilmFilePicker(window, folders.keys, this))
{
}

FilmTrimRouter::~FilmTrimRouter() = default;

FilmTrimRouter::Folders FilmTrimRouter::defaultFolders()
{
    // The order must match the fields of Folders: the first entry becomes the trimmer's output
    // folder, the second the picker's key folder.
    return {QDir::tempPath(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)};
}

void FilmTrimRouter::handle(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result)
{
    if (call.method == u"trim"_s) {
        m_trimmer->handle(call, std::move(result));
    } else if (call.method == u"probeFps"_s) {
        m_probe->handle(call, std::move(result));
    } else if (call.method == u"pickVideoReference"_s) {
        m_picker->pickReference(std::move(result));
    } else if (call.method == u"accessSource"_s) {
        m_picker->accessSource(call, std::move(result));
    } else {
        // The branches above hand the result over to a service; here nobody else would answer the
        // caller.
        result->notImplemented();
    }
}

} // namespace host
