/*
 * Keeps a set of widgets in step with a model's rows by matching keys. A change of rows runs
 * _sync, which walks the model, reuses or makes widgets, retires those whose key is gone and hands
 * over the new order. dataChanged takes a shorter path that only updates the rows it names. The
 * constructor already runs _sync, so the hooks must be ready to be called by then.
 */
#include "model_row_widgets.h"

#include <QAbstractItemModel>
#include <QWidget>

ModelRowWidgets::ModelRowWidgets(QAbstractItemModel* model, int keyRole, Hooks hooks, QObject* parent)
    : QObject(parent), m_model(model), m_keyRole(keyRole), m_hooks(std::move(hooks))
{
    connect(model, &QAbstractItemModel::rowsInserted, this, [this] { _sync(false); });
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { _sync(false); });
    connect(model, &QAbstractItemModel::rowsMoved, this, [this] { _sync(false); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { _sync(true); });
    connect(model, &QAbstractItemModel::layoutChanged, this, [this] { _sync(false); });
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    if (QWidget* widget = widgetFor(_keyAt(row))) {
                        m_hooks.update(widget, row);
                    }
                }
            });
    _sync(false);
}

ModelRowWidgets::~ModelRowWidgets() = default;

QWidget* ModelRowWidgets::widgetFor(const QString& key) const
{
    // An unknown key and a widget deleted elsewhere both read as null, so _sync makes a new widget
    // in either case.
    return m_byKey.value(key).data();
}

QString ModelRowWidgets::_keyAt(int row) const
{
    return m_model->data(m_model->index(row, 0), m_keyRole).toString();
}

void ModelRowWidgets::updateAll()
{
    for (int row = 0; m_model && row < m_model->rowCount(); ++row) {
        if (QWidget* widget = widgetFor(_keyAt(row))) {
            m_hooks.update(widget, row);
        }
    }
}

void ModelRowWidgets::_sync(bool updateKept)
{
    const int count = m_model ? m_model->rowCount() : 0;
    QHash<QString, QPointer<QWidget>> byKey;
    QList<QWidget*> ordered;
    ordered.reserve(count);
    for (int row = 0; row < count; ++row) {
        const QString key = _keyAt(row);
        // The lookup uses the old map, which stays untouched until the end so that the two can be
        // compared. Going from rows A, B, C to A, C, D reuses A and C, makes D and retires B.
        QWidget* widget = widgetFor(key);
        if (widget == nullptr) {
            widget = m_hooks.make(row);
            m_hooks.update(widget, row);
        } else if (updateKept) {
            m_hooks.update(widget, row);
        }
        byKey.insert(key, widget);
        ordered.append(widget);
    }
    for (auto gone = m_byKey.cbegin(); gone != m_byKey.cend(); ++gone) {
        if (!byKey.contains(gone.key()) && gone.value()) {
            QWidget* widget = gone.value();
            widget->hide();
            // Without a parent nothing else owns the widget, so deleteLater is what frees it.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
    }
    // Both members are replaced before place runs, so that widgets and widgetFor already give the
    // new state inside that hook.
    m_byKey = std::move(byKey);
    m_ordered = std::move(ordered);
    m_hooks.place(m_ordered);
}
