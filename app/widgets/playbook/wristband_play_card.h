#pragma once

#include <app/models/play.h>

#include <QWidget>

class PlayThumbnail;
class QLabel;
class TagPill;

// A play of the wristband picker: its thumbnail above its name (one line, elided) and the pill of
// its first tag. A selected card has a 2 px border in the primary colour and a round badge with its
// print number at its top right; while the selection is full an unselected card is shown at 40 %,
// ignores clicks and says "24 play max".
class WristbandPlayCard : public QWidget {
    Q_OBJECT
public:
    explicit WristbandPlayCard(const Play& play, QWidget* parent = nullptr);

    const Play& play() const { return m_play; }
    // The print number (0: not selected) and whether the selection is full.
    void setState(int printNumber, bool selectionFull);
    int printNumber() const { return m_number; }
    bool isLocked() const { return m_locked; }
    QString nameText() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Play m_play;
    PlayThumbnail* m_thumbnail = nullptr;
    QLabel* m_name = nullptr;
    TagPill* m_tag = nullptr;
    QLabel* m_badge = nullptr;
    int m_number = 0;
    bool m_locked = false;
};
