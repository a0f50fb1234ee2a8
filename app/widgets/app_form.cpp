/*
 * Ties several text fields to one submit signal and validates them as a group. Fields are held
 * through QPointer, so one destroyed elsewhere turns null and fields() leaves it out for
 * validate() and clearErrors().
 */
#include "app_form.h"

#include <app/widgets/app_text_field.h>

#include <QKeyEvent>
#include <QWidget>

AppForm::AppForm(QObject* parent) : QObject(parent) {}

void AppForm::addField(AppTextField* field)
{
    // Adding a field twice would connect it twice, and one Enter would then emit submitRequested
    // twice.
    if (field == nullptr || m_fields.contains(field)) {
        return;
    }
    m_fields.append(field);
    connect(field, &AppTextField::submitted, this, &AppForm::submitRequested);
}

void AppForm::addSubmitOnEnter(QWidget* control)
{
    if (control != nullptr) {
        control->installEventFilter(this);
    }
}

bool AppForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool isEnter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isEnter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Q_EMIT submitRequested();
            // Consumes the key, so the control itself never sees this Enter.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QList<AppTextField*> AppForm::fields() const
{
    QList<AppTextField*> out;
    for (const QPointer<AppTextField>& field : m_fields) {
        if (field) {
            out.append(field);
        }
    }
    return out;
}

bool AppForm::validate()
{
    AppTextField* firstFailure = nullptr;
    for (AppTextField* field : fields()) {
        // validate() stands first so that it runs for every field, even after a failure has been
        // found.
        if (!field->validate() && firstFailure == nullptr) {
            firstFailure = field;
        }
    }
    if (firstFailure != nullptr) {
        firstFailure->setFocus(Qt::OtherFocusReason);
    }
    return firstFailure == nullptr;
}

void AppForm::clearErrors()
{
    for (AppTextField* field : fields()) {
        field->clearError();
    }
}
