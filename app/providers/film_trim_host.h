#pragma once

#include <app/services/local_media_io.h>

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace engine {
class BinaryMessenger;
class MethodChannel;
} // namespace engine

// The desktop host's film file services as the window reaches them (channel
// "gridwright/film_trim"): picking a game film with its durable reference, and reopening a file by
// that reference in a later run. Without a host (a window made without a bridge) picking fails
// with "The desktop host isn't available." and nothing reopens.
class FilmTrimHost : public QObject {
    Q_OBJECT
public:
    // `messenger` (may be null) must outlive this object.
    explicit FilmTrimHost(engine::BinaryMessenger* messenger, QObject* parent = nullptr);
    ~FilmTrimHost() override;

    // The file the user picked, or nothing when they cancelled; a failure of the host reaches the
    // caller.
    QCoro::Task<std::optional<ImportedVideo>> pickVideo();
    // A readable path for the durable reference, or nothing; never fails.
    QCoro::Task<std::optional<QString>> accessSource(QString bookmark);

private:
    std::unique_ptr<engine::MethodChannel> m_channel;
};
