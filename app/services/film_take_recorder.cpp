/*
 * Passes the application's recording requests to the host over one method channel and looks after
 * the take files on disk. Requests go through callRecorder, which builds the channel from the
 * messenger and waits for the answer; what stopTake receives becomes a RecordedTake in
 * readRecordedTake. newTakePath creates the takes folder, so it comes before a startTake that uses
 * its path, and discard rebuilds the same folder path to decide what may be deleted. Calls from
 * the host take the other way, through _onNative to one listener slot shared by the process. The
 * order of session and take calls is not checked here.
 */
#include <app/services/film_take_recorder.h>

#include <app/services/app_dirs.h>
#include <app/services/host_channel_call.h>
#include <app/services/local_takes.h>

#include <engine/binary_messenger.h>
#include <engine/method_call.h>
#include <engine/method_channel.h>
#include <engine/method_result.h>

#include <platform/clock.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVariantMap>

#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

#ifndef GRIDWRIGHT_TAKE_RECORDING
#define GRIDWRIGHT_TAKE_RECORDING 1
#endif
// The extern declaration in the header gives this constant external linkage; without it a const at
// namespace scope would be visible in this file alone.
const bool kTakeRecordingSupported = GRIDWRIGHT_TAKE_RECORDING != 0;

namespace {

// Looks at the stored type and not at whether a conversion exists: QVariant would turn the string
// "12" into 12, but here a string or a bool is no number.
bool isTakeNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> takeInteger(const QVariant& value)
{
    if (!isTakeNumber(value)) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double real = value.toDouble();
        // Casting NaN or an infinity to an integer is undefined in C++, so both count as no value.
        // A finite real loses its fraction: 1536.9 gives 1536.
        if (!std::isfinite(real)) {
            return std::nullopt;
        }
        return static_cast<qint64>(real);
    }
    return value.toLongLong();
}

engine::MethodChannel recordChannel(engine::BinaryMessenger& messenger)
{
    return engine::MethodChannel(messenger, QString::fromUtf16(FilmTakeRecorder::kChannel));
}

// A messenger with no host behind it answers every call as an unhandled channel would.
QCoro::Task<QVariant> callRecorder(engine::BinaryMessenger* messenger, QString method, QVariant arguments = {})
{
    if (messenger == nullptr) {
        throw HostChannelError(u"not-implemented"_s, u"No host answers "_s + QString::fromUtf16(FilmTakeRecorder::kChannel) + u"."_s);
    }
    // A local of the coroutine, so the channel stays alive while the answer is awaited. Method and
    // arguments are taken by value for the same reason.
    const engine::MethodChannel channel = recordChannel(*messenger);
    const QVariant answer = co_await callHostMethodValue(channel, std::move(method), std::move(arguments));
    co_return answer;
}

} // namespace

FilmTakeRecorder::FilmTakeRecorder(Dependencies dependencies) : m_dependencies(std::move(dependencies)) {}

// Leaves the messenger null: isAvailable then answers false and the start and stop of a take fail,
// while players, paths and file tests still work.
FilmTakeRecorder::FilmTakeRecorder(platform::VideoPlayerFactory makePlayer)
{
    m_dependencies.makePlayer = std::move(makePlayer);
}

qint64 FilmTakeRecorder::nowMs() const
{
    const platform::Clock& clock = m_dependencies.clock != nullptr ? *m_dependencies.clock : platform::Clock::system();
    return clock.nowMs();
}

QCoro::Task<bool> FilmTakeRecorder::isAvailable() const
{
    if (!kTakeRecordingSupported) {
        co_return false;
    }
    try {
        const QVariant answer = co_await callRecorder(m_dependencies.messenger, u"isAvailable"_s);
        // Only a real bool counts; an answer of 1 or "true" reads as unavailable.
        co_return answer.typeId() == QMetaType::Bool && answer.toBool();
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<void> FilmTakeRecorder::startSession(QString stage) const
{
    QVariantMap arguments{{u"micEnabled"_s, true}};
    if (!stage.isEmpty()) {
        arguments.insert(u"stage"_s, stage);
    }
    co_await callRecorder(m_dependencies.messenger, u"startSession"_s, arguments);
}

QCoro::Task<void> FilmTakeRecorder::startTake(QString path) const
{
    const QVariantMap arguments{{u"path"_s, path}};
    co_await callRecorder(m_dependencies.messenger, u"startTake"_s, arguments);
}

QCoro::Task<RecordedTake> FilmTakeRecorder::stopTake() const
{
    const QVariant answer = co_await callRecorder(m_dependencies.messenger, u"stopTake"_s);
    // The clock is read after the answer has arrived, so the substitute modification time lies
    // near the end of the take and not at the request.
    co_return readRecordedTake(answer, nowMs());
}

QCoro::Task<void> FilmTakeRecorder::discard(QString path) const
{
    try {
        const QVariantMap arguments{{u"path"_s, path}};
        co_await callRecorder(m_dependencies.messenger, u"discard"_s, arguments);
    } catch (const std::exception&) {
        // The file is removed here instead.
    }
    // When the host has already removed the file, the work ends here.
    if (!fileExists(path)) {
        co_return;
    }
    // Only a regular file of the takes folder, reached through no link, is ever deleted here.
    QString documents;
    try {
        if (m_dependencies.documentsDirectory) {
            documents = co_await m_dependencies.documentsDirectory();
        } else {
            documents = co_await appDataDirectory();
        }
    } catch (const std::exception&) {
        // Without the documents folder nothing can show that the path lies among the takes, so the
        // file stays.
        co_return;
    }
    LocalTakes::deleteTakeFile(path, documents + u"/"_s + QString::fromUtf16(kTakesFolder));
}

QCoro::Task<void> FilmTakeRecorder::stopSession() const
{
    try {
        co_await callRecorder(m_dependencies.messenger, u"stopSession"_s);
    } catch (const std::exception&) {
        // Ending a session the host no longer runs is not a failure.
    }
}

QCoro::Task<QString> FilmTakeRecorder::newTakePath(QString name) const
{
    QString documents;
    if (m_dependencies.documentsDirectory) {
        documents = co_await m_dependencies.documentsDirectory();
    } else {
        documents = co_await appDataDirectory();
    }
    const QString folder = documents + u"/"_s + QString::fromUtf16(kTakesFolder);
    // mkpath also creates missing parents. A failure throws here, before any path is handed out.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        throw std::runtime_error(QString(u"Cannot create the takes folder "_s + folder).toStdString());
    }
    // The name "Red Zone #2" at 1700000000000 ms gives "Red_Zone_2_1700000000000.mp4".
    co_return folder + u"/"_s + cleanTakeName(name) + u"_"_s + QString::number(nowMs()) + u".mp4"_s;
}

QString FilmTakeRecorder::cleanTakeName(const QString& name)
{
    // Only ASCII letters are kept, so "Équipe 1" becomes "_quipe_1". Slashes and dots are replaced
    // too, which keeps a name from pointing into another folder.
    static const QRegularExpression kNotWord(u"[^A-Za-z0-9_-]+"_s);
    QString clean = name;
    clean.replace(kNotWord, u"_"_s);
    return clean;
}

FilmTakeRecorder::FilePlayer FilmTakeRecorder::filePlayer(const QString& path) const
{
    FilePlayer made;
    made.address = QUrl::fromLocalFile(path);
    if (m_dependencies.makePlayer) {
        made.player = m_dependencies.makePlayer();
    }
    return made;
}

bool FilmTakeRecorder::fileExists(const QString& path)
{
    if (path.isEmpty() || path.contains(QChar(u'\0'))) {
        return false;
    }
    const QFileInfo info(path);
    // Both tests follow links, so a link to a file passes; the stricter rule for deleting is
    // applied by LocalTakes::deleteTakeFile.
    return info.exists() && info.isFile();
}

// A null answer leaves the map empty and every field at its fallback. With nowMs 5000, {"path":
// "a.mp4", "durationSec": 12} reads as 12.0 seconds, 0 bytes, modified at 5000. A field of the
// wrong type is treated like a missing one.
RecordedTake FilmTakeRecorder::readRecordedTake(const QVariant& answer, qint64 nowMs)
{
    QVariantMap map;
    if (answer.isValid() && !answer.isNull()) {
        if (answer.typeId() != QMetaType::QVariantMap) {
            throw std::runtime_error("stopTake answered something other than a map");
        }
        map = answer.toMap();
    }
    RecordedTake take;
    const QVariant path = map.value(u"path"_s);
    take.path = path.typeId() == QMetaType::QString ? path.toString() : QString();
    const QVariant duration = map.value(u"durationSec"_s);
    take.durationSec = isTakeNumber(duration) ? duration.toDouble() : 0.0;
    take.sizeBytes = takeInteger(map.value(u"sizeBytes"_s)).value_or(0);
    take.modifiedMs = takeInteger(map.value(u"modifiedMs"_s)).value_or(nowMs);
    return take;
}

void FilmTakeRecorder::installHostCallHandler(engine::BinaryMessenger& messenger)
{
    recordChannel(messenger).setMethodCallHandler(
        [](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            // The listener has run by the time the host gets its answer. The handler captures
            // nothing, so it depends on no recorder instance.
            result->success(_onNative(call));
        });
}

QVariant FilmTakeRecorder::_onNative(const engine::MethodCall& call)
{
    if (call.method == u"recordEvent"_s) {
        const QVariantMap event = call.argumentMap();
        const CaptureEndedListener& listener = captureEndedListener();
        const QVariant kind = event.value(u"kind"_s);
        // An empty slot must be skipped, since calling an empty std::function throws.
        if (kind.typeId() == QMetaType::QString && kind.toString() == u"captureEnded"_s && listener) {
            const QVariant message = event.value(u"message"_s);
            listener(message.typeId() == QMetaType::QString ? message.toString()
                                                             : QString::fromUtf16(kCaptureEndedFallback));
        }
    }
    return {};
}

FilmTakeRecorder::CaptureEndedListener& FilmTakeRecorder::captureEndedListener()
{
    // Created on first use and then kept; assigning through the returned reference replaces the
    // previous listener.
    static CaptureEndedListener slot;
    return slot;
}
