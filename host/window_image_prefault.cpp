#include "window_image_prefault.h"

#include <host/page_prefault.h>

#include <QBackingStore>
#include <QImage>
#include <QWidget>

namespace host {

namespace {

constexpr qsizetype kPageBytes = 4096;

} // namespace

WindowImagePrefault::WindowImagePrefault(QWidget& window)
{
    if (!window.isWindow()) {
        return;
    }
    // Making the native window (what winId() does for a window) also gives it its backing store.
    (void)window.winId();
    QBackingStore* store = window.backingStore();
    if (store == nullptr) {
        return;
    }
    // The size the first paint asks for, so that the image made here is the one it paints into.
    store->resize(window.size());
    QPaintDevice* device = store->paintDevice();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return;
    }
    const auto* image = static_cast<const QImage*>(device);
    // The bytes are written where they are: bits() could make a copy of the image for this
    // caller and leave the window painting into that copy.
    auto* bytes = const_cast<uchar*>(image->constBits());
    const qsizetype size = image->sizeInBytes();
    if (bytes == nullptr || size <= 0) {
        return;
    }
    m_thread = std::thread([bytes, size] {
        if (PagePrefault::populate(bytes, static_cast<std::size_t>(size))) {
            return;
        }
        // Where the system cannot populate a range, a byte is written into every page instead.
        for (qsizetype offset = 0; offset < size; offset += kPageBytes) {
            bytes[offset] = 0;
        }
    });
}

WindowImagePrefault::~WindowImagePrefault()
{
    finish();
}

void WindowImagePrefault::finish()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

} // namespace host
