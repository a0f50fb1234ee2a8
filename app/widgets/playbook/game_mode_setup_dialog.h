#pragma once

#include <app/models/play_group.h>
#include <app/widgets/app_dialog.h>

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class AppCheckbox;

// "Set Up Game Mode": every flag folder, in stored order, with a check box (orange while checked)
// and its count of plays; the coach unchecks the folders not used this game. "Enter Game Mode"
// answers the set of unchecked (left-out) folder ids, possibly empty; "Cancel" answers nothing. A
// tap outside does not close it. Every folder starts checked.
class GameModeSetupDialog : public AppDialog {
    Q_OBJECT
public:
    static constexpr int kListMaxHeight = 320;

    explicit GameModeSetupDialog(const QList<PlayGroup>& groups, QWidget* parent = nullptr);

    const QSet<QString>& excludedGroupIds() const { return m_excluded; }
    void setGroupKept(const QString& groupId, bool kept);
    AppCheckbox* rowFor(const QString& groupId) const;

    // With no folders answers an empty set at once, without a dialog.
    static QCoro::Task<std::optional<QSet<QString>>> ask(QWidget* context, QList<PlayGroup> groups);

    // "1 play", "3 plays".
    static QString playCountText(qsizetype count);

private:
    QSet<QString> m_excluded;
    QList<QPair<QString, AppCheckbox*>> m_rows;
};
