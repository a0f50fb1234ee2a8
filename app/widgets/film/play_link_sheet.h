#pragma once

#include <app/controllers/film/cut_play_links.h>

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppTextField;
class QLabel;
class QListView;

// The picker of the play a cut shows: the title "Link to a play", the cut it is for, a search
// field ("Search plays") that narrows the list as it is typed, and the playbook's plays as a list
// view over CutPlayLinks::choices (the play linked now carries a check). Clicking a play, or Enter
// on the highlighted one, chooses it; "No plays in this playbook yet." or "No plays match." stand
// in for an empty list. Shown under the film dark theme.
class PlayLinkPicker : public QWidget {
    Q_OBJECT
public:
    explicit PlayLinkPicker(PlayLinkPrompt prompt, QWidget* parent = nullptr);

    AppTextField* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    QLabel* emptyLabel() const { return m_empty; }

signals:
    void chosen(const QString& playId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();

    PlayLinkPrompt m_prompt;
    AppTextField* m_search = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_empty = nullptr;
};

// Opens the picker in a sheet over `screen` (named "play-link-sheet"); the chosen play's id, or none
// when the sheet was closed or the screen went meanwhile.
QCoro::Task<std::optional<QString>> choosePlayToLink(QPointer<QWidget> screen, PlayLinkPrompt prompt);
