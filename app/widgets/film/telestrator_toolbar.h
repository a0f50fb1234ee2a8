#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class AppButton;
class AppIconButton;
class QAbstractButton;
class QLabel;
class QSlider;

// The drawing controls under a telestration canvas, in two rows. It keeps no drawing state: the
// owner sets the tool, colour, width, whether there is a stroke to undo and whether a save runs,
// and hears every choice through the callbacks.
//
// First row (scrolls sideways when narrow): the tool buttons "tele-tool-<tool>" (the current one
// in the primary colour, the others white at 70 %), the 26-pixel swatches "tele-color-<colour>"
// (the current one ringed 3 px in white, the others 1 px black at 45 %), and a 120-pixel width
// slider "tele-width" from 2 to 12 in steps of 2 with the width as its label.
// Second row: Undo and Clear (only with a stroke and not while saving), "Delete annotation"
// (only when onDelete is given; not while saving), then "Cancel" and "Save" ("tele-save"), both
// disabled while saving, when Save shows a small progress circle instead of its text. Save stays
// enabled without strokes; what saving an empty drawing means is the owner's decision.
class TelestratorToolbar : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void(const QString& tool)> onTool;
        std::function<void(const QString& color)> onColor;
        std::function<void(double width)> onWidth;
        std::function<void()> onUndo;
        std::function<void()> onClear;
        std::function<void()> onSave;
        std::function<void()> onCancel;
        // Empty while the drawing being edited is new: no delete button.
        std::function<void()> onDelete;
    };

    static const QStringList& tools();
    static const QStringList& colors();

    explicit TelestratorToolbar(Callbacks callbacks, QWidget* parent = nullptr);

    void setTool(const QString& tool);
    void setColor(const QString& color);
    void setStrokeWidth(double width);
    void setCanUndo(bool canUndo);
    void setSaving(bool saving);

    QString tool() const { return m_tool; }
    QString color() const { return m_color; }
    // The stroke width (QWidget's width() stays the widget's).
    double strokeWidth() const { return m_width; }
    bool canUndo() const { return m_canUndo; }
    bool isSaving() const { return m_saving; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    Callbacks m_callbacks;
    QString m_tool = QStringLiteral("pen");
    QString m_color = QStringLiteral("#FFEB3B");
    double m_width = 4.0;
    bool m_canUndo = false;
    bool m_saving = false;

    QList<AppIconButton*> m_toolButtons;
    QList<QAbstractButton*> m_swatches;
    QSlider* m_widthSlider = nullptr;
    QLabel* m_widthLabel = nullptr;
    AppIconButton* m_undo = nullptr;
    AppIconButton* m_clear = nullptr;
    AppIconButton* m_delete = nullptr;
    AppButton* m_cancel = nullptr;
    AppButton* m_save = nullptr;
};
