#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/play.h>
#include <app/models/playbook_tabs.h>

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

class ModePlaybook;
class PlaybookTabItemsModel;
class ScreenPrompts;

// The formations or the defenses tab of one mode's playbook without its widgets: the cards (the
// tab's items in stored order, each marked while it is the mode's default formation), the coach's
// commands and the flows behind them. Every read and write goes through the mode's ModePlaybook;
// the model follows its changes row by row.
//
// Commands (QActions, named for lookups): "newItem" (a new formation or defense, open in the
// designer); on the item set with setCurrentItem (the card the coach acts on): "openItem",
// "toggleDefault" (formations only: makes it the default, or clears the default when it is one)
// and "deleteItem" (asks, then moves it to the mode's trash; the default formation's default is
// cleared first, so that no default ever names an item in the trash).
//
// A write that fails shows "Couldn't save: " or "Couldn't delete: " and the error; what the store
// keeps decides what the cards show.
class PlaybookTabController : public ScreenController {
    Q_OBJECT
public:
    PlaybookTabController(PlaybookTabKind kind, QPointer<ModePlaybook> library, QObject* parent = nullptr);
    ~PlaybookTabController() override;

    // The screen's dialogs; the screen sets them before the coach can act.
    void setPrompts(ScreenPrompts* prompts) { m_prompts = prompts; }

    PlaybookTabKind kind() const { return m_kind; }
    ModePlaybook* library() const { return m_library; }
    PlaybookTabItemsModel* items() const { return m_items; }
    std::optional<QString> defaultFormationId() const;
    bool showsEmptyState() const;

    // The card the item commands act on.
    void setCurrentItem(const QString& itemId) { m_currentId = itemId; }
    const QString& currentItem() const { return m_currentId; }

    // What the coach does (the commands run these too).
    void createItem();
    void openItem(const QString& itemId);

    // The flows, awaited by tests; the commands start them detached.
    QCoro::Task<void> toggleDefault(QString formationId);
    QCoro::Task<void> deleteItem(QString itemId);

signals:
    // The item made or opened is the designer's open play: open the designer.
    void designerRequested();
    // The cards went from none to some or back.
    void emptyStateChanged();

private:
    void _makeCommands();
    void _refresh();
    std::optional<Play> _item(const QString& itemId) const;
    void _showFailure(const QString& failureText, const std::exception& error);

    const PlaybookTabKind m_kind;
    QPointer<ModePlaybook> m_library;
    ScreenPrompts* m_prompts = nullptr;
    QString m_currentId;
    PlaybookTabItemsModel* m_items;
    bool m_empty = true;
};
