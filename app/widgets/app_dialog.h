#pragma once

#include <app/controllers/screen_prompts.h>
#include <app/navigation/overlay_route.h>

#include <functional>

class AppButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A modal dialog over the current screen: an optional icon, a title, a message, optional content
// (e.g. a text field) and two actions, "Cancel" and the confirming action. A destructive action is
// drawn in the error colour. Escape, Back and a click on the scrim cancel; Enter confirms (unless
// a button has keyboard focus, which Enter then presses). The dialog answers the confirming
// action's value (true unless a result provider gives another) or an invalid QVariant on cancel.
// It is not confirmed while a text field in it holds a text that can't be saved (the field says
// so), whatever the accept guard answers.
class AppDialog : public OverlayRoute {
    Q_OBJECT
public:
    explicit AppDialog(const QString& title, const QString& message = {}, QWidget* parent = nullptr);

    // Opens a confirmation over the context's screen; answers true only when the action was taken.
    static QCoro::Task<bool> ask(QWidget* context, ConfirmPrompt prompt);
    static QCoro::Task<bool> ask(QWidget* context, QString title, QString message, QString actionText,
                                 bool destructive = false);

    void setIconName(const QString& iconName);
    void setMessage(const QString& message);
    // Content shown between the message and the actions; the dialog takes ownership.
    void setContent(QWidget* content);

    void setActionText(const QString& text);
    void setDestructive(bool destructive);
    // The title in the theme's destructive text colour instead of the text colour.
    void setTitleDestructive(bool destructive);
    void setActionEnabled(bool enabled);
    void setCancelText(const QString& text);
    void setCancelVisible(bool visible);
    // Adds an action between "Cancel" and the confirming action that closes the dialog with
    // `result` (the "Discard" of a question about unsaved changes); answers its button.
    AppButton* addExtraAction(const QString& text, const QVariant& result, bool destructive = false);

    // The value answered on confirmation (default: true).
    void setResultProvider(std::function<QVariant()> provider) { m_resultProvider = std::move(provider); }
    // Runs before confirming (e.g. a form's validation); false keeps the dialog open.
    void setAcceptGuard(std::function<bool()> guard) { m_acceptGuard = std::move(guard); }

    AppButton* actionButton() const { return m_action; }
    AppButton* cancelButton() const { return m_cancel; }

    void accept();
    void cancel();

protected:
    QRect panelGeometry(const QRect& area) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInitial() override;

private:
    void applyThemeColors();

    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QVBoxLayout* m_contentSlot = nullptr;
    QHBoxLayout* m_actionRow = nullptr;
    AppButton* m_cancel = nullptr;
    AppButton* m_action = nullptr;
    QString m_iconName;
    bool m_titleDestructive = false;
    std::function<QVariant()> m_resultProvider;
    std::function<bool()> m_acceptGuard;
};
