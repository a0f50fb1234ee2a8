/*
 * Watches a layer's parent through an event filter and gives the layer the parent's whole
 * rectangle on each resize.
 */
#include "fill_parent.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace {

class ParentFiller : public QObject {
public:
    // The layer owns the filter, so the two go together, and Qt drops a destroyed filter from the
    // watched parent.
    explicit ParentFiller(QWidget* layer) : QObject(layer), m_layer(layer) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && m_layer != nullptr && watched == m_layer->parentWidget()) {
            m_layer->setGeometry(m_layer->parentWidget()->rect());
        }
        return false;
    }

private:
    QPointer<QWidget> m_layer;
};

} // namespace

void keepFillingParent(QWidget* layer)
{
    QWidget* parent = layer->parentWidget();
    if (parent == nullptr) {
        return;
    }
    parent->installEventFilter(new ParentFiller(layer));
    // The filter acts only from the next resize on.
    layer->setGeometry(parent->rect());
}
