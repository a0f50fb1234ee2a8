#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// A view whose content is built anew whenever what it shows changes (the designer's toolbars, the
// lists of the save dialog). Swapping in new content keeps what the user would otherwise lose with
// the old widgets:
//
// - the keyboard focus moves to the new control of the same object name; when that one is gone or
//   disabled, to the nearest control that the old content had after it (else before it), by name;
//   focus that was reached by the keyboard stays visible;
// - every scroll area keeps its position, matched by object name.
//
// The old content is hidden and detached at once and deleted on the next turn of the event loop,
// so a control may start the rebuild that replaces it from its own click handler. Controls that
// should keep focus across rebuilds need object names unique within the content.
class RebuildingView : public QWidget {
    Q_OBJECT
public:
    explicit RebuildingView(QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Replaces the content (the view takes ownership).
    void setContent(QWidget* content);

    // Gives the keyboard focus to the content's control of that name when it can take it; answers
    // whether it did.
    bool focusControl(const QString& name, Qt::FocusReason reason);

private:
    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
};
