/*
 * Keeps a signed-in session in one JSON file between runs. write() stores the fields under the
 * keys read() looks up, and read() hands back a session only when the version, the server and the
 * needed fields check out. The calls share no state but the file at the path they are given.
 */
#include "stored_session.h"

#include <platform/video/owner_only_files.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace remote {

std::optional<StoredSession> StoredSession::read(const QString& path, const QString& server)
{
    const std::optional<QJsonObject> object = platform::OwnerOnlyFiles::readJsonObject(path);
    // A missing or non-numeric version reads as 0, which is not kFormatVersion, so such a file
    // counts as no session.
    if (!object || object->value(u"formatVersion"_s).toInt() != kFormatVersion) {
        return std::nullopt;
    }
    StoredSession session;
    session.server = object->value(u"server"_s).toString();
    session.uid = object->value(u"uid"_s).toString();
    session.email = object->value(u"email"_s).toString();
    session.refreshToken = object->value(u"refreshToken"_s).toString();
    // A missing key reads as an empty text, so incomplete files are caught here too; an empty
    // email alone is let through.
    if (session.server != server || session.uid.isEmpty() || session.refreshToken.isEmpty()) {
        return std::nullopt;
    }
    return session;
}

bool StoredSession::write(const QString& path) const
{
    // The data folder is the app's: it is made when missing, its permissions left as they are.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    const QJsonObject object{{u"formatVersion"_s, kFormatVersion},
                             {u"server"_s, server},
                             {u"uid"_s, uid},
                             {u"email"_s, email},
                             {u"refreshToken"_s, refreshToken}};
    return platform::OwnerOnlyFiles::replace(path, QJsonDocument(object).toJson(QJsonDocument::Compact), true);
}

bool StoredSession::remove(const QString& path)
{
    return !QFile::exists(path) || QFile::remove(path);
}

} // namespace remote
