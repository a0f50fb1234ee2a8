#pragma once

#include <app/models/play_tag.h>
#include <app/widgets/bottom_sheet.h>

#include <QList>

#include <optional>

class AppButton;
class AppTextField;
class ColorDot;

// The "New tag" sheet of the save dialog: a white sheet with rounded top corners (radius 16) that
// fits its content. "Name": a field that takes the focus at once, with the hint "e.g. Run, Pass,
// RPO, Trick", at most 20 characters and a counter of the typed ones. "Color": six round swatches
// of 40 pixels, 12 apart (yellow, orange, red, blue, purple, green), the chosen one ringed in black
// 3 pixels wide; yellow at first. "Cancel" closes with nothing; "Add tag", enabled only while the
// trimmed name is not empty (Enter in the field too), closes with the new tag of the trimmed name
// and the chosen colour. Escape, the scrim and dragging it down close it with nothing.
class AddTagSheet : public BottomSheet {
    Q_OBJECT
public:
    static const QList<TagColor>& colors();

    explicit AddTagSheet(QWidget* parent = nullptr);

    AppTextField* nameField() const { return m_name; }
    const QList<ColorDot*>& swatches() const { return m_swatches; }
    AppButton* cancelButton() const { return m_cancel; }
    AppButton* addButton() const { return m_add; }
    TagColor chosenColor() const { return m_color; }

    static std::optional<PlayTag> tagFromResult(const QVariant& result);

protected:
    void focusInitial() override;

private:
    void choose(TagColor color);
    void add();

    AppTextField* m_name = nullptr;
    QList<ColorDot*> m_swatches;
    AppButton* m_cancel = nullptr;
    AppButton* m_add = nullptr;
    TagColor m_color = TagColor::yellow;
};

// Shows the new-tag sheet over the context's screen; completes with the new tag, or nothing when
// the sheet is cancelled or dismissed.
QCoro::Task<std::optional<PlayTag>> showAddTagSheet(QWidget* context);
