#pragma once

#include <app/models/call_sheet/color_concept.h>

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppButton;
class AppTopBar;
class QVBoxLayout;

// The full-screen colour-key editor: the app bar "Color key" with "Done", one row per concept of
// a working copy of the key (a 32-pixel square of its colour that opens "Pick a color", a field
// with its label, stored as typed, and a delete button), and "Add concept" under the rows. Only
// "Done" hands the working list back; leaving the page any other way hands back nothing.
//
// A concept added gets the id "c" and the clock's milliseconds (raised by one while another
// concept has it), the label "New concept" and the palette's next colour.
class ColorKeyEditor : public QWidget {
    Q_OBJECT
public:
    using NowMs = std::function<qint64()>;

    explicit ColorKeyEditor(QList<ColorConcept> colorKey, NowMs nowMs = {}, QWidget* parent = nullptr);

    // Pushes the editor as a page over the context's screen; the edited list on "Done".
    static QCoro::Task<std::optional<QList<ColorConcept>>> show(QWidget* context, QList<ColorConcept> colorKey,
                                                                NowMs nowMs = {});

    const QList<ColorConcept>& concepts() const { return m_concepts; }
    AppTopBar* topBar() const { return m_topBar; }
    AppButton* doneButton() const { return m_done; }
    AppButton* addButton() const { return m_add; }
    // The row of the concept at i (in the working list's order).
    QWidget* row(int index) const;

    // The row actions, as the row's controls run them.
    void add();
    void remove(int index);
    void rename(int index, const QString& text);
    void recolor(int index, quint32 colorValue);
    QCoro::Task<void> pickColor(int index);

signals:
    void doneRequested();

private:
    QWidget* makeRow(const ColorConcept& concept_);
    void refreshRows();
    int indexOf(const QString& conceptId) const;

    QList<ColorConcept> m_concepts;
    NowMs m_nowMs;
    AppTopBar* m_topBar = nullptr;
    AppButton* m_done = nullptr;
    AppButton* m_add = nullptr;
    QWidget* m_rowsBox = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QHash<QString, QWidget*> m_rows;
};
