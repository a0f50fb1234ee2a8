/*
 * Lays out a modal question on the overlay's panel and turns a button press or Enter into one
 * QVariant result. Confirming goes through accept(), which checks the text fields, then the guard,
 * and only then asks the result provider for a value; cancelling finishes with an invalid
 * QVariant. The static ask() awaits that result and reduces it to a bool. Fonts and colours that
 * depend on the theme are set in applyThemeColors(), which runs again when the icon name, the
 * title tone or the palette changes.
 */
#include "app_dialog.h"

#include <app/theme/app_theme.h>
#include <app/theme/material_icons.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_text_field.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kDialogMinWidth = 280;
constexpr int kPreferredWidth = 400;
constexpr int kDialogMaxWidth = 560;
constexpr int kDialogMargin = 24;

} // namespace

AppDialog::AppDialog(const QString& title, const QString& message, QWidget* parent) : OverlayRoute(parent)
{
    setObjectName(u"AppDialog"_s);
    setAccessibleName(title);
    const AppTheme& theme = AppTheme::of(this);
    setPanelRadii(theme.shape.dialog, theme.shape.dialog, theme.shape.dialog, theme.shape.dialog);

    auto* layout = new QVBoxLayout(panel());
    layout->setContentsMargins(kDialogMargin, kDialogMargin, kDialogMargin, kDialogMargin);
    layout->setSpacing(0);

    m_icon = new QLabel(panel());
    m_icon->setAlignment(Qt::AlignHCenter);
    m_icon->hide();
    layout->addWidget(m_icon);

    m_title = new QLabel(title, panel());
    m_title->setObjectName(u"dialogTitle"_s);
    m_title->setWordWrap(true);
    m_title->setVisible(!title.isEmpty());
    layout->addWidget(m_title);

    m_message = new QLabel(message, panel());
    m_message->setObjectName(u"dialogMessage"_s);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->setVisible(!message.isEmpty());
    layout->addSpacing(16);
    layout->addWidget(m_message);

    m_contentSlot = new QVBoxLayout();
    m_contentSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_contentSlot);

    layout->addSpacing(kDialogMargin);
    auto* actions = new QHBoxLayout();
    // Kept as a member so that addExtraAction() can insert buttons into the row later.
    m_actionRow = actions;
    actions->setContentsMargins(0, 0, 0, 0);
    actions->setSpacing(8);
    actions->addStretch(1);
    m_cancel = new AppButton(u"Cancel"_s, AppButton::Variant::text, panel());
    m_cancel->setObjectName(u"dialogCancel"_s);
    m_action = new AppButton(u"OK"_s, AppButton::Variant::text, panel());
    m_action->setObjectName(u"dialogAction"_s);
    actions->addWidget(m_cancel);
    actions->addWidget(m_action);
    layout->addLayout(actions);

    connect(m_cancel, &QAbstractButton::clicked, this, &AppDialog::cancel);
    connect(m_action, &QAbstractButton::clicked, this, &AppDialog::accept);
    // Has to come last: it writes to the title and message labels, which must exist by then.
    applyThemeColors();
}

QCoro::Task<bool> AppDialog::ask(QWidget* context, ConfirmPrompt prompt)
{
    auto* dialog = new AppDialog(prompt.title, prompt.message);
    dialog->setActionText(prompt.actionText);
    dialog->setDestructive(prompt.destructive);
    dialog->setTitleDestructive(prompt.titleTone == ConfirmPrompt::TitleTone::destructive);
    const QVariant result = co_await dialog->open(context);
    // A cancelled dialog answers an invalid QVariant, which counts as false here, as does a valid
    // result that converts to false.
    co_return result.isValid() && result.toBool();
}

QCoro::Task<bool> AppDialog::ask(QWidget* context, QString title, QString message, QString actionText,
                                 bool destructive)
{
    return ask(context, ConfirmPrompt{std::move(title), std::move(message), std::move(actionText), destructive});
}

void AppDialog::setIconName(const QString& iconName)
{
    m_iconName = iconName;
    m_icon->setVisible(!iconName.isEmpty());
    applyThemeColors();
}

void AppDialog::setMessage(const QString& message)
{
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    relayout();
}

void AppDialog::setContent(QWidget* content)
{
    if (content == nullptr) {
        return;
    }
    content->setParent(panel());
    // Each call adds its own gap and widget, so a second content stands below the first instead of
    // replacing it.
    m_contentSlot->addSpacing(16);
    m_contentSlot->addWidget(content);
    relayout();
}

void AppDialog::setActionText(const QString& text)
{
    m_action->setText(text);
}

void AppDialog::setDestructive(bool destructive)
{
    m_action->setDestructive(destructive);
}

void AppDialog::setTitleDestructive(bool destructive)
{
    m_titleDestructive = destructive;
    applyThemeColors();
}

void AppDialog::setActionEnabled(bool enabled)
{
    m_action->setEnabled(enabled);
}

void AppDialog::setCancelText(const QString& text)
{
    m_cancel->setText(text);
}

void AppDialog::setCancelVisible(bool visible)
{
    m_cancel->setVisible(visible);
}

AppButton* AppDialog::addExtraAction(const QString& text, const QVariant& result, bool destructive)
{
    auto* button = new AppButton(text, AppButton::Variant::text, panel());
    button->setObjectName(u"dialogExtraAction"_s);
    button->setDestructive(destructive);
    // The row starts as stretch, Cancel, action at indexes 0, 1 and 2. The first extra button goes
    // in at 2 and moves the action to 3, the next goes in at 3, so extra buttons keep the order of
    // the calls.
    m_actionRow->insertWidget(m_actionRow->indexOf(m_action), button);
    connect(button, &QAbstractButton::clicked, this, [this, result] {
        // A further click while the dialog is already closing must not finish it again.
        if (!isLeaving()) {
            finish(result);
        }
    });
    relayout();
    return button;
}

void AppDialog::accept()
{
    // Enter calls this without going through the button, so a disabled or hidden action has to be
    // refused here too.
    if (isLeaving() || !m_action->isEnabled() || !m_action->isVisible()) {
        return;
    }
    bool savable = true;
    for (AppTextField* field : findChildren<AppTextField*>()) {
        // checkSavable() stands left of && so that it runs for every field and each one updates
        // its message; the other way round, the first failure would skip the rest.
        savable = field->checkSavable() && savable;
    }
    // The guard is asked only once all texts are savable; without a guard the check passes.
    if (!savable || (m_acceptGuard && !m_acceptGuard())) {
        return;
    }
    finish(m_resultProvider ? m_resultProvider() : QVariant(true));
}

void AppDialog::cancel()
{
    finish({});
}

QRect AppDialog::panelGeometry(const QRect& area) const
{
    // In an area 360 wide, 312 is available, so the preferred 400 shrinks to 312. In one 1000
    // wide, a panel hint of 700 is capped at 560. The outer qMin wins over the minimum: an area of
    // 300 gives 252, below 280.
    const int available = qMax(0, area.width() - 2 * kDialogMargin);
    const int preferred = qMax(kPreferredWidth, panel()->sizeHint().width());
    const int width = qMin(qBound(kDialogMinWidth, preferred, kDialogMaxWidth), available);
    QLayout* layout = panel()->layout();
    // The wrapped labels grow taller as the panel gets narrower, so the height is asked for the
    // width just chosen.
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : panel()->sizeHint().height();
    height = qMin(height, qMax(0, area.height() - 2 * kDialogMargin));
    return QRect(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

void AppDialog::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        accept();
        return;
    }
    OverlayRoute::keyPressEvent(event);
}

void AppDialog::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // This can't loop: applyThemeColors() sets palettes on the child labels, not on the dialog
        // itself.
        applyThemeColors();
    }
    OverlayRoute::changeEvent(event);
}

void AppDialog::focusInitial()
{
    // The first field of the content, if any, else the dialog itself (Enter confirms, Tab reaches
    // the buttons).
    if (!focusFirstControl(false)) {
        OverlayRoute::focusInitial();
    }
}

void AppDialog::applyThemeColors()
{
    const AppTheme& theme = AppTheme::of(this);
    m_title->setFont(theme.text.headlineSmall);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, m_titleDestructive ? theme.roles.destructiveText : theme.colors.onSurface);
    m_title->setPalette(titlePalette);
    m_title->setAlignment(m_iconName.isEmpty() ? Qt::AlignLeft : Qt::AlignHCenter);
    m_message->setFont(theme.text.bodyMedium);
    QPalette messagePalette = m_message->palette();
    messagePalette.setColor(QPalette::WindowText, theme.colors.onSurfaceVariant);
    m_message->setPalette(messagePalette);
    if (!m_iconName.isEmpty()) {
        // The colour and the pixel ratio are baked into the pixmap, so it is made anew on each
        // call.
        m_icon->setPixmap(MaterialIcons::pixmap(m_iconName, theme.colors.secondary, 24, devicePixelRatioF()));
        m_icon->setContentsMargins(0, 0, 0, 16);
    }
}
