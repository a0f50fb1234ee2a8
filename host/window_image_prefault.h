#pragma once

#include <thread>

class QWidget;

namespace host {

// Gets a top-level window's image ready before the window is first shown, while the application
// loads: makes the native window and the image the window is painted into at its present size,
// and makes that image's memory present on a thread of its own (PagePrefault). The image is
// memory shared with the display server, and the system hands out each of its pages only when
// it is first written; the first paint, which writes them all, then no longer takes some two
// hundred page faults per megabyte (a 1280 x 800 window: 4 MB, about 15 ms in a virtual machine).
//
// Where the system cannot populate memory in one call, a byte is written into every page; that
// is no picture: nothing is shown before the first paint covers the whole image.
// finish() must be called before the window is shown or resized, which may free the image.
class WindowImagePrefault {
public:
    explicit WindowImagePrefault(QWidget& window);
    ~WindowImagePrefault();
    WindowImagePrefault(const WindowImagePrefault&) = delete;
    WindowImagePrefault& operator=(const WindowImagePrefault&) = delete;

    // Waits until every page has been written.
    void finish();

private:
    std::thread m_thread;
};

} // namespace host
