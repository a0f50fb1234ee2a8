#pragma once

#include <app/models/play_tag.h>
#include <app/widgets/kit_button.h>

// A tag of the playbook's tag edit row: a check box (empty, or ticked while checked for deletion)
// and the tag's name, both in tagFgColor, on the tag's colour with corners of radius 12. A click,
// Enter or Space emits clicked().
class TagCheckChip : public KitButton {
    Q_OBJECT
public:
    TagCheckChip(PlayTag tag, bool checked, QWidget* parent = nullptr);

    const PlayTag& tag() const { return m_tag; }
    bool isTagChecked() const { return m_checked; }
    void setTagChecked(bool checked);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlayTag m_tag;
    bool m_checked;
};
