#pragma once

#include <app/models/play_tag.h>
#include <app/widgets/kit_button.h>

// A tag of the tag order in the save dialog: drawn like a TagPill, with a 2-pixel border in the
// theme's text colour on surfaces (onSurface) while the tag is applied (none otherwise). A click, Enter or Space
// toggles it (clicked()).
class TagToggleChip : public KitButton {
    Q_OBJECT
public:
    static constexpr double kAppliedBorder = 2.0;

    explicit TagToggleChip(PlayTag tag, bool applied, QWidget* parent = nullptr);

    const PlayTag& tag() const { return m_tag; }
    bool isApplied() const { return m_applied; }
    void setApplied(bool applied);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlayTag m_tag;
    bool m_applied;
};
