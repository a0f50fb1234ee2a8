#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

class AppTextField;

// Validates a group of text fields together, like a form's main button does: every field's
// validator runs (so all messages show at once) and the first failing field takes focus. Enter in
// any of its fields emits submitRequested, which screens connect to their main action.
class AppForm : public QObject {
    Q_OBJECT
public:
    explicit AppForm(QObject* parent = nullptr);

    void addField(AppTextField* field);
    // Enter on another control of the form (a tick box, a switch) submits the form too.
    void addSubmitOnEnter(QWidget* control);
    QList<AppTextField*> fields() const;

    // Runs every field's validator; answers whether all passed.
    bool validate();
    // Clears every field's message.
    void clearErrors();

signals:
    void submitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<AppTextField>> m_fields;
};
