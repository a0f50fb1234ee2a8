#pragma once

#include <app/models/app_mode.h>

#include <platform/clock.h>

#include <QWidget>

#include <memory>

class AppButton;
class AppTopBar;
class ModelRowWidgets;
class QLabel;
class QStackedWidget;
class QVBoxLayout;
class RecentlyDeletedController;
class RecentlyDeletedScreenPrompts;

// The playbook's trash: what was deleted in the last 30 days, with the days left before each entry
// goes, a restore button and a delete-for-good button per entry, and "Empty All" in the top bar
// while anything is in the trash. It shows the trash of the playbook mode in use (AppModeProvider):
// the flag trash in flag mode, the tackle trash in tackle mode, where plays are deleted without a
// question and can only be brought back from here.
//
// The screen lays out, binds and paints; what it shows and does is its RecentlyDeletedController's,
// made when the screen is first shown (the providers are found then). The cards follow the
// controller's model row by row; the buttons run its commands; its questions are asked by
// RecentlyDeletedScreenPrompts.
class RecentlyDeletedScreen : public QWidget {
    Q_OBJECT
public:
    explicit RecentlyDeletedScreen(platform::Clock& clock = platform::Clock::system(), QWidget* parent = nullptr);
    ~RecentlyDeletedScreen() override;

    // The mode whose trash is shown.
    AppMode mode() const;
    // Null until the screen is first shown.
    RecentlyDeletedController* controller() const { return m_controller; }

    // Views, for tests and pictures.
    AppTopBar* topBar() const { return m_topBar; }
    AppButton* emptyAllButton() const { return m_emptyAll; }
    // The list of cards, or the empty state.
    QWidget* body() const;
    bool showsEmptyState() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void attach();
    QWidget* buildList();
    QWidget* buildEmptyState();
    QWidget* makeCard(int row);
    void updateCard(QWidget* card, int row) const;
    void placeCards(const QList<QWidget*>& cards);
    void applyEmptyStateColors();
    void onStateChanged();
    void runOnCard(const QString& entryId, const QString& commandName);

    platform::Clock& m_clock;
    RecentlyDeletedController* m_controller = nullptr;
    std::unique_ptr<RecentlyDeletedScreenPrompts> m_prompts;
    ModelRowWidgets* m_cards = nullptr;
    AppTopBar* m_topBar = nullptr;
    AppButton* m_emptyAll = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_cardColumn = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyIcon = nullptr;
};
