#pragma once

#include <app/controllers/film/plays_tab_controller.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class AppButton;
class AppChip;
class FilmService;
class HorizontalScrollRow;
class PlaysRowDelegate;
class ElidingComboBox;
class QLabel;
class QListView;
class QStackedWidget;
class SegmentedControl;

// The plays browser (the film room's plays tab, a tape editor's add-plays page): every live play
// of the team's games, grouped by game, in one painted list ("plays-list"), with the filter panel
// above it (the game picker "plays-game-picker", side chips "plays-side-O|D|ST", down chips
// "plays-down-1..4", the Any/All selector "plays-tag-match" when more than one tag is chosen, tag
// chips "plays-tag-<id>" and "plays-clear"), the summary, "plays-add-all" for editors and
// "plays-play-all". A row opens the plays player on the visible rows; the add controls go
// through onAdd when given, else through the add-to-tape sheet.
//
// What it shows and does is its PlaysTabController's, started when the tab is made. The film
// service is shared: the add-to-tape sheet holds it while it is open.
class PlaysTab : public QWidget {
    Q_OBJECT
public:
    PlaysTab(QString teamId, std::shared_ptr<FilmService> service, std::optional<QString> mode, bool canEdit,
             PlaysTabController::OnAdd onAdd = {}, QWidget* parent = nullptr);
    ~PlaysTab() override;

    PlaysTabController* controller() const { return m_controller; }

    // ---- What the user sees and presses (tests drive the tab through these) ----
    // "error", "loading", "noPlays" or "content"; within content, listPage() is "list" or "noMatches".
    QString page() const;
    QString listPage() const;
    QLabel* messageLabel() const { return m_message; }
    QLabel* noMatchesLabel() const { return m_noMatches; }
    ElidingComboBox* gamePicker() const { return m_gamePicker; }
    AppChip* chip(const QString& key) const;
    SegmentedControl* tagMatch() const { return m_tagMatch; }
    AppButton* clearButton() const { return m_clear; }
    QLabel* summaryLabel() const { return m_summary; }
    AppButton* addAllButton() const { return m_addAll; }
    AppButton* playAllButton() const { return m_playAll; }
    QListView* list() const { return m_list; }
    // Where the row or header of that key ("plays-row-<cut id>") is shown in the list's viewport;
    // empty when it is not listed.
    QRect itemRect(const QString& key) const;

signals:
    // A row or "Play all" asks to play these rows from `start`; the screen holding the tab opens
    // the player.
    void playerRequested(const QList<PlayRow>& rows, int start);

private:
    QWidget* buildContent();
    void refresh();
    void refreshGames();
    void refreshTagChips();
    void showRowMenu(const QString& cutId, const QRect& itemRect);
    void openPlayer(const QList<PlayRow>& rows, int start);

    PlaysTabController* m_controller = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_content = nullptr;
    ElidingComboBox* m_gamePicker = nullptr;
    QHash<QString, AppChip*> m_chips;
    QLabel* m_downCaption = nullptr;
    SegmentedControl* m_tagMatch = nullptr;
    QWidget* m_tagLine = nullptr;
    QWidget* m_tagChips = nullptr;
    HorizontalScrollRow* m_tagScroll = nullptr;
    QStringList m_tagChipIds;
    AppButton* m_clear = nullptr;
    QLabel* m_summary = nullptr;
    AppButton* m_addAll = nullptr;
    AppButton* m_playAll = nullptr;
    QStackedWidget* m_listPages = nullptr;
    QListView* m_list = nullptr;
    PlaysRowDelegate* m_delegate = nullptr;
    QLabel* m_noMatches = nullptr;
};
