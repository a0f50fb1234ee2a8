#pragma once

#include <app/models/film/film_cut.h>
#include <app/models/film/film_tag.h>
#include <app/services/film_subscription.h>

#include <QList>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

class AppButton;
class AppChip;
class AppTextField;
class FilmCutsService;
class FlowLayout;
class QLabel;

// The sheet that chooses a cut's film tags: "Tags · <name>", a filter chip per tag of the film
// team ("play-sheet-tag-<id>", live from the team's tags, by label) except the derived down tags,
// which the cut keeps untouched, then "new tag" ("play-sheet-new-tag") that opens a field to
// create a custom tag (a blank one only closes the field; a failure leaves it open with its
// text), and "Save" ("play-sheet-save"). Saving writes the chosen ids in their order; while it
// runs the controls are disabled and Save shows a spinner; a failure keeps the sheet and its
// choices and shows "Couldn't save: " and the error; success closes the sheet.
class TagsSheet : public QWidget {
    Q_OBJECT
public:
    TagsSheet(FilmCut cut, int position, QString teamId, FilmCutsService& cuts, QWidget* parent = nullptr);

    // The chosen tag ids, in order.
    const QStringList& chosenTags() const { return m_tags; }
    bool isSaving() const { return m_saving; }
    bool isAdding() const { return m_adding; }

private:
    void showTags(const QList<FilmTag>& tags);
    void toggle(const QString& tagId);
    QCoro::Task<void> addTag();
    QCoro::Task<void> save();
    void refresh();

    FilmCut m_cut;
    QString m_teamId;
    FilmCutsService& m_cuts;
    QStringList m_tags;
    bool m_adding = false;
    bool m_saving = false;
    FilmSubscription m_tagsStream;

    QWidget* m_chipArea = nullptr;
    FlowLayout* m_chipFlow = nullptr;
    QList<AppChip*> m_chips;
    AppChip* m_newTag = nullptr;
    AppTextField* m_newTagField = nullptr;
    AppButton* m_save = nullptr;
};

// Opens the tags sheet for the cut as a modal bottom sheet that may take the full height;
// completes when it closes.
QCoro::Task<void> showTagsSheet(QWidget* context, FilmCut cut, int position, QString teamId, FilmCutsService& cuts);
