#include "gridwright_app.h"

#include <app/host_bridge.h>

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

GridwrightApp::GridwrightApp(HostBridge* bridge, QWidget* parent) : QWidget(parent), m_bridge(bridge)
{
    setObjectName(u"GridwrightApp"_s);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(u"Gridwright"_s, this);
    title->setObjectName(u"rootTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(28);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
}
