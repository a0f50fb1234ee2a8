#pragma once

#include <host/host_media.h>

#include <QObject>
#include <QString>

class QThread;

namespace host {

// Loads the host media plug-in's file (HostMediaLibrary::loadEntry) on a thread of its own,
// "host-media-load", so that the GUI thread does not stop while the dynamic linker maps the
// plug-in and its libraries (FFmpeg, Qt Multimedia): about 26 ms on a busy machine, more than a
// frame. Only the file is loaded there; the handlers are made by whoever receives `finished`, on
// the loader's own thread. One load runs at a time; destroying the loader waits for a running one.
class HostMediaLoader : public QObject {
    Q_OBJECT
public:
    explicit HostMediaLoader(QString pluginPath, QObject* parent = nullptr);
    ~HostMediaLoader() override;

    HostMediaLoader(const HostMediaLoader&) = delete;
    HostMediaLoader& operator=(const HostMediaLoader&) = delete;

    // Starts a load unless one is running. `finished` follows on this object's thread.
    void start();
    bool isLoading() const { return m_thread != nullptr; }

signals:
    // The entry point, or null with the one-line reason of HostMediaLibrary.
    void finished(host::HostMediaEntry entry, const QString& error);

private:
    void onLoaded(HostMediaEntry entry, const QString& error);

    QString m_pluginPath;
    QThread* m_thread = nullptr;
};

} // namespace host
