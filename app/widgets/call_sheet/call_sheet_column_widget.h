#pragma once

#include <app/models/call_sheet/call_sheet.h>
#include <app/models/call_sheet/template_column.h>
#include <app/widgets/call_sheet/call_sheet_column_callbacks.h>

#include <QList>
#include <QPointer>
#include <QWidget>

class AppIconButton;
class PlayChip;
class QLabel;
class QVBoxLayout;

// One template column of a call sheet as a card 300 pixels wide: a header band with the effective
// title in bold and a small edit icon (a click renames it), then every group of the column drawn
// by the column's type:
// - buckets: the effective label (semi-bold, a click renames it), a remove button (enabled from 2
//   slots) and an add button (enabled below the group limit), then the group's slots;
// - situations: the template's label, small and semi-bold (never overridden), and one slot;
// - script: the effective label (not renamable), the same buttons, then the slots numbered "1.",
//   "2.", ... in a 20-pixel cell.
// A group's chips can be dragged within the group; a line shows where the slot will go.
//
// The column keeps no state of its own: setSheet() shows a sheet, updating its chips and labels in
// place and rebuilding only the groups whose slot count changed.
class CallSheetColumnWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumnWidth = 300;

    CallSheetColumnWidget(int column, TemplateColumn templateColumn, CallSheetColumnCallbacks callbacks,
                          QWidget* parent = nullptr);

    void setSheet(const CallSheet& sheet);

    int column() const { return m_column; }
    // What the user sees and presses (tests drive the column through these).
    QLabel* titleLabel() const { return m_title; }
    QWidget* headerBand() const { return m_header; }
    QLabel* groupLabel(int group) const;
    AppIconButton* addButton(int group) const;
    AppIconButton* removeButton(int group) const;
    QList<PlayChip*> chips(int group) const;
    QList<QLabel*> numberLabels(int group) const;
    // The drop line while a chip is dragged; hidden otherwise.
    QWidget* dropIndicator() const { return m_dropLine; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct GroupView {
        QLabel* label = nullptr;
        AppIconButton* remove = nullptr;
        AppIconButton* add = nullptr;
        QVBoxLayout* rowsLayout = nullptr;
        QList<PlayChip*> chips;
        QList<QLabel*> numbers;
        int count = -1;
    };

    void buildGroup(int group, QVBoxLayout* layout);
    void rebuildRows(int group, int count);
    void updateGroup(int group);
    void connectChip(PlayChip* chip, int group, int index);
    // The insertion index (0..count) of the pointer within the group's rows.
    int dropIndexAt(int group, const QPoint& globalPos) const;
    void showDropLine(int group, int index);

    const int m_column;
    const TemplateColumn m_template;
    const CallSheetColumnCallbacks m_callbacks;
    CallSheet m_sheet;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QList<GroupView> m_groups;
    QWidget* m_dropLine = nullptr;
};
