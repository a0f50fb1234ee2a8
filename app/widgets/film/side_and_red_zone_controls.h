#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class AppIconButton;
class SideSegment;

// The side picker ("O", "D", "ST", keyed "side-" + the side inside "side-picker") and the sticky
// red-zone pin ("sticky-red-zone") of the game film screen. Tapping the current side clears it
// (onSide with none), another side selects it; the pin calls onToggleRedZone. It calls nothing
// else and keeps no state: the screen sets side and redZoneOn again after each change.
class SideAndRedZoneControls : public QWidget {
    Q_OBJECT
public:
    SideAndRedZoneControls(std::optional<QString> side, bool redZoneOn, bool compact,
                           std::function<void(std::optional<QString>)> onSide, std::function<void()> onToggleRedZone,
                           QWidget* parent = nullptr);

    void setSide(std::optional<QString> side);
    void setRedZoneOn(bool on);
    std::optional<QString> side() const { return m_side; }
    bool isRedZoneOn() const { return m_redZoneOn; }

private:
    void refresh();

    std::optional<QString> m_side;
    bool m_redZoneOn = false;
    bool m_compact = false;
    std::function<void(std::optional<QString>)> m_onSide;
    std::function<void()> m_onToggleRedZone;
    QWidget* m_picker = nullptr;
    QList<SideSegment*> m_segments;
    AppIconButton* m_pin = nullptr;
};
