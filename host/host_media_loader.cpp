#include "host_media_loader.h"

#include <host/host_media_library.h>

#include <QThread>

using namespace Qt::StringLiterals;

namespace host {

HostMediaLoader::HostMediaLoader(QString pluginPath, QObject* parent)
    : QObject(parent), m_pluginPath(std::move(pluginPath))
{
}

HostMediaLoader::~HostMediaLoader()
{
    if (m_thread != nullptr) {
        m_thread->wait();
        delete m_thread;
    }
}

void HostMediaLoader::start()
{
    if (m_thread != nullptr) {
        return;
    }
    const QString path = m_pluginPath;
    // The loader outlives the thread (its destructor waits), and a queued call to a loader that is
    // gone by the time it would run is dropped with the loader's events.
    m_thread = QThread::create([this, path] {
        QString error;
        const HostMediaEntry entry = HostMediaLibrary::loadEntry(path, &error);
        QMetaObject::invokeMethod(
            this, [this, entry, error] { onLoaded(entry, error); }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(u"host-media-load"_s);
    m_thread->start();
}

void HostMediaLoader::onLoaded(HostMediaEntry entry, const QString& error)
{
    if (m_thread != nullptr) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    emit finished(entry, error);
}

} // namespace host
