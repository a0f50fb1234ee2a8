#pragma once

#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/widgets/bottom_sheet.h>

#include <QList>
#include <QStringList>

#include <optional>

class AppButton;
class AppCheckbox;
class AppIconButton;
class AppTextField;
class QLabel;
class QStackedWidget;

// The "Add Plays" sheet of a folder: the plays not yet in the folder, each with a check box, a
// search over their names, and "Add (N)", enabled while N plays are checked, which answers the
// checked ids in the order they were checked. Checked plays stay checked, and counted, while the
// search hides them. It opens at 0.6 of the height and can grow to 0.9.
class AddPlaysSheet : public BottomSheet {
    Q_OBJECT
public:
    explicit AddPlaysSheet(const QList<Play>& candidates, QWidget* parent = nullptr);

    const QStringList& checkedIds() const { return m_checked; }
    bool isSearchOpen() const { return m_searchOpen; }
    // The user's actions.
    void setPlayChecked(const QString& playId, bool checked);
    void openSearch();
    void closeSearch();
    void setSearchText(const QString& text);

    // Views, for tests and pictures.
    AppButton* addButton() const { return m_add; }
    AppTextField* searchField() const { return m_searchField; }
    QLabel* noMatchLabel() const { return m_noMatch; }
    // The rows shown now (the search hides the others), in order.
    QList<AppCheckbox*> visibleRows() const;

    // Opens the sheet; answers the checked ids, or nothing when it was closed without adding.
    static QCoro::Task<std::optional<QStringList>> ask(QWidget* context, QList<Play> candidates);

private:
    void refresh();

    QList<Play> m_candidates;
    QStringList m_checked;
    QString m_search;
    bool m_searchOpen = false;
    QStackedWidget* m_header = nullptr;
    AppButton* m_add = nullptr;
    AppIconButton* m_clear = nullptr;
    AppTextField* m_searchField = nullptr;
    QList<AppCheckbox*> m_rows;
    QLabel* m_noMatch = nullptr;
};
