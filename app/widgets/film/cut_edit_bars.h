#pragma once

#include <QString>
#include <QWidget>

class AppButton;
class AppChip;
class QLabel;

// The editing bars of the game film screen under the cut strip, for editors. The selection bar
// ("selection-bar", while a cut is selected): the play's name with its number, then "Rename"
// ("sel-rename"), "Tags" ("sel-tags"), "Trim" ("sel-trim") and a red "Delete" ("sel-delete").
// The side-and-down bar, scrolling sideways: the "Flag" chip ("flag-toggle", checked while the
// selected cut holds the flag), the side-and-down chip ("down-chip") and, on green, "1st down
// gained" ("gained-chip"). It keeps no state: the screen sets it after every change and hears
// every press through the signals.
class CutEditBars : public QWidget {
    Q_OBJECT
public:
    struct State {
        bool selected = false;
        QString title;
        bool flagged = false;
        QString downText;
        // "pinned", "derived" or "" (the chip's icon and background).
        QString downKind;
        bool gained = false;
    };

    explicit CutEditBars(QWidget* parent = nullptr);

    void setState(const State& state);

    QWidget* selectionBar() const { return m_selection; }
    QLabel* selectionTitle() const { return m_title; }
    AppChip* flagChip() const { return m_flag; }
    AppButton* downChip() const { return m_down; }
    QLabel* gainedChip() const { return m_gained; }

signals:
    void renameRequested();
    void tagsRequested();
    void trimRequested();
    void deleteRequested();
    void flagToggled();
    void downRequested();

private:
    QWidget* m_selection = nullptr;
    QLabel* m_title = nullptr;
    AppChip* m_flag = nullptr;
    AppButton* m_down = nullptr;
    QLabel* m_gained = nullptr;
};
