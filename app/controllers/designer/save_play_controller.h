#pragma once

#include <app/controllers/screen_controller.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/models/play_tag.h>

#include <QList>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ModePlaybook;
class PlayEditor;

// The save dialog without its widgets: the tags the coach applies (a copy of the open play's,
// taken when the dialog opens; SavePlayDialogModel's rules) and the folder chosen (none at first),
// over the open play (PlayEditor) and the library of the designer's mode (ModePlaybook), whose tag
// order and folders the dialog shows as they change; and the save.
//
// Save applies the tags to the open play and saves it. A save already running writes the play as
// it stood when it began, so Save waits for it (dismissing the dialog meanwhile gives up) and then
// saves again. A save that wrote the play files it in the chosen folder (nobody waits for that) and
// answers true; one that fails, or cannot run (no play, game mode), answers false and keeps the
// reason (error()), shown as "Couldn't save: " and the reason.
//
// A new tag joins the tag order, a new folder the library, and a chip moved reorders the tag order,
// at once; nobody waits for these writes either. Their failures, and the filing's, are shown as
// "Couldn't save: " and the error by the controller they are reported to (reportTo; the designer's,
// which outlives the dialog), else by this one.
class SavePlayController : public ScreenController {
    Q_OBJECT
public:
    struct Dependencies {
        QPointer<PlayEditor> editor;
        QPointer<ModePlaybook> library;
    };

    SavePlayController(Dependencies dependencies, bool isFormation, bool isDefense, QObject* parent = nullptr);
    ~SavePlayController() override;

    void reportTo(ScreenController* reporter) { m_reporter = reporter; }

    bool isFormation() const { return m_isFormation; }
    bool isDefense() const { return m_isDefense; }
    // "Save Play", "Save Formation" or "Save Defense".
    QString title() const;
    // "<kind>: <name>", "Untitled" with no play open.
    QString nameLine() const;

    // The dialog's state.
    const QList<PlayTag>& tags() const { return m_tags; }
    const std::optional<QString>& selectedGroupId() const { return m_selectedGroupId; }
    bool isSaving() const { return m_saving; }
    // Why the last save failed; none before a save and after one that succeeded.
    const std::optional<QString>& error() const { return m_error; }
    bool canAddTag() const;
    // "<n>/5 applied"; empty with no tag applied.
    QString appliedText() const;

    // The library as the dialog shows it.
    QList<PlayTag> tagOrder() const;
    QList<PlayGroup> groups() const;

    // A chip of the tag order tapped: the tag comes off, or goes on while fewer than 5 are applied.
    // Nothing while a save runs.
    void toggleTag(int index);
    // Choosing the chosen folder again clears the choice.
    void chooseFolder(const QString& groupId);
    // A tag made in the new-tag sheet: applied, and added to the tag order when its name is new
    // there. Nothing while a save runs.
    void addTag(const PlayTag& tag);
    // A new folder of the mode; it is not chosen.
    void createFolder(const QString& name);
    // A chip dragged to a new place of the tag order (list-reorder convention).
    void moveTag(int oldIndex, int newIndex);

    // The dialog was closed: a save waiting for another one gives up.
    void dismiss();
    bool isDismissed() const { return m_dismissed; }

    // Save: see the class comment. Answers whether the play was written (and the dialog may close).
    QCoro::Task<bool> save();

signals:
    // The dialog's state, the tag order, the folders or the open play's name changed.
    void changed();

private:
    void _detachWrite(QCoro::Task<void> task);
    void _setSaving(bool saving);

    QPointer<PlayEditor> m_editor;
    QPointer<ModePlaybook> m_library;
    QPointer<ScreenController> m_reporter;
    const bool m_isFormation;
    const bool m_isDefense;
    QList<PlayTag> m_tags;
    std::optional<QString> m_selectedGroupId;
    std::optional<QString> m_error;
    bool m_saving = false;
    bool m_dismissed = false;
};
