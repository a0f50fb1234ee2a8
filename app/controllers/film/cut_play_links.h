#pragma once

#include <app/controllers/marked_plays_model.h>
#include <app/models/play.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class ModePlaybook;

// The plays a cut can be linked to: the coach's playbook plays of one mode, in the playbook's
// order, with the play the cut is linked to now marked ("linked").
class PlayLinkChoicesModel : public MarkedPlaysModel {
public:
    enum Role {
        IdRole = MarkedPlaysModel::IdRole,
        LinkedRole = MarkedPlaysModel::MarkedRole,
    };

    explicit PlayLinkChoicesModel(QObject* parent = nullptr);

    // Rows whose mark changes report LinkedRole.
    void setLinkedId(const std::optional<QString>& playId);
};

// Which playbook play each of a game's cuts shows. A cut's link is its `playId`; the backend's
// clip of the cut carries it, so that the play's "Film clips" and the film-room playbook's clip
// counts find the cut's film.
//
// This part holds what linking shows: the plays to choose from (the playbook's plays of the game's
// mode, formations and defenses left out) narrowed by a search (trimmed, case-insensitive, on the
// name), and the text of a linked cut's chip. It follows the playbook as it changes. A link to a
// play that is not in this playbook (deleted since, or another coach's) stays harmless: its chip
// reads "Linked play", it lists nothing, and it can be unlinked.
class CutPlayLinks : public QObject {
    Q_OBJECT
public:
    static constexpr char16_t kLinkTitle[] = u"Link to a play";
    static constexpr char16_t kSearchHint[] = u"Search plays";
    static constexpr char16_t kUnknownPlay[] = u"Linked play";
    static constexpr char16_t kNoPlays[] = u"No plays in this playbook yet.";
    static constexpr char16_t kNoMatch[] = u"No plays match.";
    static constexpr char16_t kLinkFailed[] = u"Couldn't link: ";
    static constexpr char16_t kUnlinkFailed[] = u"Couldn't unlink: ";

    explicit CutPlayLinks(QPointer<ModePlaybook> playbook, QObject* parent = nullptr);

    // ---- Choosing a play ----
    PlayLinkChoicesModel* choices() const { return m_choices; }
    const QString& searchText() const { return m_search; }
    void setSearchText(const QString& text);
    // Starts a choice for a cut: the search cleared, the cut's current play marked.
    void beginChoosing(const std::optional<QString>& linkedPlayId);
    // "No plays in this playbook yet." without plays, "No plays match." when the search leaves
    // none; empty while there are rows.
    QString emptyText() const;

    // ---- Links shown ----
    // The chip of a linked cut: the play's name, or "Linked play" when the play is not in the
    // playbook (or has no name).
    QString chipText(const QString& playId) const;
    // The names of the playbook's plays by id, as the chips read them.
    const QHash<QString, QString>& names() const { return m_names; }

signals:
    // A play was renamed, added or removed: the chips may read differently.
    void namesChanged();
    // The rows or the empty text changed.
    void choicesChanged();

private:
    void refresh();

    QPointer<ModePlaybook> m_playbook;
    PlayLinkChoicesModel* m_choices = nullptr;
    QString m_search;
    QList<Play> m_plays;
    QHash<QString, QString> m_names;
};

// What a screen shows to choose the play a cut shows: a title, the cut it is for, and the part
// whose rows (CutPlayLinks::choices) and search it shows and sets.
struct PlayLinkPrompt {
    QString title;
    // The cut's name and time range ("Play 3 · 0:12 – 0:18").
    QString cutText;
    QPointer<CutPlayLinks> links;
};

// The play picker of a screen; tests answer with fakes.
class PlayLinkPrompts {
public:
    virtual ~PlayLinkPrompts() = default;
    // The chosen play's id; none when the picker was dismissed.
    virtual QCoro::Task<std::optional<QString>> choosePlay(PlayLinkPrompt prompt) = 0;
};
