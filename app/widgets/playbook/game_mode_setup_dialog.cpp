/*
 * Asks which folders to leave out of a game and returns their ids. The constructor builds a
 * checked row per folder, and each toggle goes through setGroupKept, which keeps the set of
 * excluded ids. That set becomes the dialog's result, and ask() turns it back into a set for the
 * awaiting caller. An empty set and no answer stay distinct all the way.
 */
#include "game_mode_setup_dialog.h"

#include <app/theme/app_theme.h>
#include <app/widgets/app_button.h>
#include <app/widgets/app_checkbox.h>

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QString GameModeSetupDialog::playCountText(qsizetype count)
{
    return QString::number(count) + (count == 1 ? u" play"_s : u" plays"_s);
}

GameModeSetupDialog::GameModeSetupDialog(const QList<PlayGroup>& groups, QWidget* parent)
    : AppDialog(u"Set Up Game Mode"_s, QString(), parent)
{
    setObjectName(u"gameModeSetupDialog"_s);
    setBarrierDismissible(false);
    const AppTheme& theme = AppTheme::of(this);

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto* hint = new QLabel(u"Uncheck any folders you won't use this game."_s);
    hint->setObjectName(u"gameModeSetupHint"_s);
    hint->setFont(theme.text.bodySmall);
    hint->setWordWrap(true);
    QPalette muted = hint->palette();
    muted.setColor(QPalette::WindowText, theme.colors.onSurfaceVariant);
    hint->setPalette(muted);
    column->addWidget(hint);

    auto* list = new QWidget();
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const PlayGroup& group : groups) {
        auto* box = new AppCheckbox(group.name, list);
        box->setObjectName(u"gameModeFolder_"_s + group.id);
        box->setCustomColors({}, theme.roles.gameMode, theme.roles.onGameMode, {});
        box->setChecked(true);
        auto* count = new QLabel(playCountText(group.playIds.size()), list);
        count->setFont(theme.text.labelSmall);
        count->setPalette(muted);
        count->setContentsMargins(36, 0, 0, 4);
        rows->addWidget(box);
        rows->addWidget(count);
        // The lambda outlives this pass of the loop, so it captures its own copy of the id. The
        // connection comes after setChecked(true), so the initial tick does not run setGroupKept.
        const QString id = group.id;
        connect(box, &QAbstractButton::toggled, this, [this, id](bool checked) { setGroupKept(id, checked); });
        m_rows.append({group.id, box});
    }
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    // The list lies on the panel's own colour.
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the widget's background fill on, so this must come after it.
    list->setAutoFillBackground(false);
    scroll->setMaximumHeight(kListMaxHeight);
    column->addWidget(scroll);
    setContent(content);

    setActionText(u"Enter Game Mode"_s);
    actionButton()->setCustomColors(theme.roles.gameMode, theme.roles.onGameMode);
    // The set is read when the provider runs, not now, so later toggles count. With nothing
    // unchecked the result is an empty list, which is still a valid QVariant.
    setResultProvider([this] { return QVariant(QStringList(m_excluded.cbegin(), m_excluded.cend())); });
}

void GameModeSetupDialog::setGroupKept(const QString& groupId, bool kept)
{
    if (kept) {
        m_excluded.remove(groupId);
    } else {
        m_excluded.insert(groupId);
    }
    // After a click the box already agrees and is left alone. After a call from code it is brought
    // in line with its signals blocked, so that toggled does not lead back into this method.
    if (AppCheckbox* box = rowFor(groupId); box != nullptr && box->isChecked() != kept) {
        const QSignalBlocker quiet(box);
        box->setChecked(kept);
    }
}

AppCheckbox* GameModeSetupDialog::rowFor(const QString& groupId) const
{
    for (const auto& [id, box] : m_rows) {
        if (id == groupId) {
            return box;
        }
    }
    return nullptr;
}

QCoro::Task<std::optional<QSet<QString>>> GameModeSetupDialog::ask(QWidget* context, QList<PlayGroup> groups)
{
    if (groups.isEmpty()) {
        co_return QSet<QString>();
    }
    auto* dialog = new GameModeSetupDialog(groups);
    const QVariant result = co_await dialog->open(context);
    // An invalid result means no answer and gives nullopt. Entering with all folders kept gives a
    // valid empty list and so an empty set, which callers must not treat as a cancel.
    if (!result.isValid()) {
        co_return std::nullopt;
    }
    const QStringList ids = result.toStringList();
    co_return QSet<QString>(ids.cbegin(), ids.cend());
}
