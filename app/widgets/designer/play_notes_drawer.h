#pragma once

#include <app/models/app_mode.h>
#include <app/models/play_notes.h>
#include <app/models/player.h>

#include <QHash>
#include <QList>
#include <QMap>
#include <QWidget>

#include <array>
#include <optional>

class AppButton;
class NoteField;
class PlayEditor;
class QLabel;
class QScrollArea;
class QVBoxLayout;

// The collapsible panel under the play surface in which a coach writes the notes of the play being
// edited. It keeps text fields only; the notes are the `notes` of the editor's open play, read
// on every notification (listened to in one place) and written whole with setNotes on every
// keystroke.
//
// A 40-pixel header bar ("Notes", a chevron pointing down while open and up while closed) opens and
// closes it; it starts closed. The body, at most 280 pixels high and scrolling beyond, holds the
// rows "Concept/Family", "Formation", "Shift/Motion", "Run Scheme/Pass Pro" (tackle only),
// "Progression", then under "Position Notes" one row per offensive player (PlayNotesRules: keyed
// by label or colour name, "QB" two lines), then "Notes" (three lines). Players that share a key
// get one row each, editing one shared note.
//
// Fields are never rebuilt under the user: a notification that carries the notes the drawer wrote
// itself leaves the fixed fields alone, and other notes are loaded field by field, keeping the
// caret and selection (NoteField::setTextKeepingSelection). A relabelled or recoloured player takes
// its note to its new key (PlayNotesRules::carryRenamedNotes), written to the play at once.
class PlayNotesDrawer : public QWidget {
    Q_OBJECT
public:
    // The fixed notes, in display order.
    enum class Field { conceptFamily, formation, shiftMotion, runSchemeProtection, progression, generalNotes };
    static constexpr int kHeaderHeight = 40;
    static constexpr int kMaxBodyHeight = 280;
    static constexpr int kLabelWidth = 140;

    PlayNotesDrawer(PlayEditor& editor, AppMode mode, QWidget* parent = nullptr);

    AppMode mode() const { return m_mode; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    AppButton* header() const { return m_header; }
    NoteField* field(Field field) const { return m_fixed.at(static_cast<std::size_t>(field)); }
    static QString fieldLabel(Field field);

    // The position rows in display order: each row's label text and field.
    struct PositionRow {
        QString key;
        QLabel* label = nullptr;
        NoteField* field = nullptr;
    };
    const QList<PositionRow>& positionRows() const { return m_positionRows; }
    QLabel* positionCaption() const { return m_positionCaption; }
    // The label texts of the rows shown, top to bottom.
    QStringList rowLabels() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A new theme (also the one the drawer finds when it is placed) recolours the body.
    void changeEvent(QEvent* event) override;

private:
    void applyThemeColors();
    void onPlayChanged();
    // Loads the fields from the notes (and writes notes that changed while loading).
    void load(const PlayNotes& notes, const QList<Player>& listed);
    void _syncPositionCtrls(const PlayNotes& notes);
    void syncPositionRows();
    void _onFieldChanged();
    void onPositionEdited(const QString& key, NoteField* source, const QString& text);
    void updateBodyHeight();
    void updateTabOrder();

    PlayEditor& m_editor;
    const AppMode m_mode;
    bool m_expanded = false;

    AppButton* m_header = nullptr;
    QScrollArea* m_body = nullptr;
    QWidget* m_bodyContent = nullptr;
    std::array<NoteField*, 6> m_fixed{};
    QWidget* m_runSchemeRow = nullptr;
    QLabel* m_positionCaption = nullptr;
    QVBoxLayout* m_positionLayout = nullptr;

    // The text of each listed key's note (one per key, shared by the rows of that key).
    QMap<QString, QString> m_positionTexts;
    QList<PositionRow> m_positionRows;
    QList<Player> m_listed;
    // The notes last loaded into the fields or last written to the play.
    std::optional<PlayNotes> m_lastNotes;
    // The listed players' keys at the last load, and the play they belong to.
    QHash<QString, QString> m_lastKeys;
    QString m_lastPlayId;
};
