#include "update_banner.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

UpdateBanner::UpdateBanner(QWidget* child, QWidget* parent) : QWidget(parent), m_child(child)
{
    setObjectName(u"UpdateBanner"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child == nullptr) {
        child = new QWidget(this);
        child->setFixedSize(0, 0);
        m_child = child;
    }
    layout->addWidget(child);
    setFocusProxy(child);
}
