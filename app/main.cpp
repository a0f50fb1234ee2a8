// The entry point of libApp.so: the host hands over its messenger table and the window's content
// area, and the application builds its root view there.

#include <app/gridwright_app.h>
#include <app/host_bridge.h>
#include <engine/app_interface.h>

#include <QLayout>
#include <QVBoxLayout>
#include <QWidget>

extern "C" __attribute__((visibility("default"))) int gridwright_app_main(const GwAppHost* host)
{
    if (host == nullptr || host->struct_size < sizeof(GwAppHost) || host->messenger == nullptr
        || host->messenger->struct_size < sizeof(GwMessengerTable) || host->content_widget == nullptr) {
        return 1;
    }
    auto* content = static_cast<QWidget*>(host->content_widget);
    auto* bridge = new HostBridge(host->messenger, content);
    auto* root = new GridwrightApp(bridge, content);
    QLayout* layout = content->layout();
    if (layout == nullptr) {
        layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(root);
    return 0;
}
