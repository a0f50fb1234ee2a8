#pragma once

#include <QPointer>
#include <QWidget>

class AppButton;
class PlaybookTagsModel;
class QAction;
class QHBoxLayout;
class TagOrderRow;

// The playbook's tag row, 40 pixels high, shown while the tag order holds tags. Out of edit mode it
// shows the tag filter: one chip per tag (TagOrderRow, "tag_<name>"), marked while the tag is in
// the filter; a click asks to toggle it and a drag to move it. In edit mode it shows a check chip
// per tag ("tagCheck_<name>") and, bound to the delete command, "Delete (n)".
//
// It follows its model (PlaybookTagsModel): a tag added, removed or moved rebuilds the chips; a
// change of the filter or of the checks updates the chips in place.
class PlaybookTagStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStripHeight = 40;

    PlaybookTagStrip(PlaybookTagsModel* model, QAction* deleteCommand, QWidget* parent = nullptr);

    void setEditMode(bool editMode);
    bool isEditMode() const { return m_editMode; }
    // The row shown now ("tagFilterRow" or "tagEditRow").
    QWidget* row() const { return m_row; }

signals:
    void toggleRequested(const QString& name);
    void moveRequested(int oldIndex, int newIndex);
    void checkRequested(const QString& name);

private:
    void rebuild();
    void updateChips();
    QWidget* buildFilterRow();
    QWidget* buildEditRow();

    QPointer<PlaybookTagsModel> m_model;
    QAction* m_deleteCommand;
    bool m_editMode = false;
    QHBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_row;
    QPointer<TagOrderRow> m_filterChips;
    QWidget* m_editChips = nullptr;
};
