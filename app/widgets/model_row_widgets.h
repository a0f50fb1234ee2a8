#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAbstractItemModel;
class QWidget;

// Keeps one widget per row of a list model whose rows have unique keys (a KeyedListModel), so that
// a view follows the model row by row instead of building its widgets again: a row inserted gets a
// widget (`make`, then `update`), a row removed has its widget deleted, a row whose data changed has
// its widget updated in place (`update` with its row), and after every change of rows the widgets
// are handed over in the model's order (`place`) for the owner to lay them out. A widget is found
// by the text the model answers for `keyRole`.
//
// A removed row's widget is hidden and taken out of its parent at once and deleted on the next
// turn of the event loop, so that a widget may start the change that removes it from its own signal.
class ModelRowWidgets : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QWidget*(int row)> make;
        std::function<void(QWidget* widget, int row)> update;
        std::function<void(const QList<QWidget*>& widgets)> place;
    };

    ModelRowWidgets(QAbstractItemModel* model, int keyRole, Hooks hooks, QObject* parent = nullptr);
    ~ModelRowWidgets() override;

    // The widgets in the model's order.
    const QList<QWidget*>& widgets() const { return m_ordered; }
    QWidget* widgetFor(const QString& key) const;
    // Updates every widget (what every row shows depends on something outside the model).
    void updateAll();

private:
    // Matches the widgets to the rows: new rows get one, gone rows lose theirs; `updateKept` also
    // updates the widgets of rows that stayed (after a reset, whose rows may all differ).
    void _sync(bool updateKept);
    QString _keyAt(int row) const;

    QPointer<QAbstractItemModel> m_model;
    const int m_keyRole;
    Hooks m_hooks;
    QHash<QString, QPointer<QWidget>> m_byKey;
    QList<QWidget*> m_ordered;
};
