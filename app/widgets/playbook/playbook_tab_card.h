#pragma once

#include <app/models/play.h>

#include <QWidget>

class AppIconButton;
class PlayThumbnail;

// One card of the formations or defenses tab: a rounded card whose top is the play's thumbnail
// and whose bottom line is its name ("Untitled" when empty), with a small round delete button
// (a bin) over the thumbnail's top-left corner. A card that offers the star (formations) has a
// small round star button over the top-right corner, filled while the card is the default
// formation and outlined otherwise; the default's card is framed by a border 2 wide in the
// theme's defaultFormation colour.
//
// A click anywhere else on the card emits opened; the two buttons emit deleteRequested and
// starToggled.
class PlaybookTabCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultBorderWidth = 2;
    static constexpr int kCornerButtonSize = 28;
    static constexpr int kCornerButtonInset = 6;
    static constexpr int kNameLineHeight = 32;
    static constexpr double kCardRadius = 12.0;

    enum class Star { none, offered };

    PlaybookTabCard(Play play, Star star, QWidget* parent = nullptr);

    const Play& play() const { return m_play; }
    // Shows another state of the same item (its name and drawing).
    void setPlay(const Play& play);
    bool isDefault() const { return m_default; }
    void setDefault(bool isDefault);
    QString shownName() const;

    // Cells are kCellAspect times as wide as high, whatever width the grid gives them.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    AppIconButton* deleteButton() const { return m_delete; }
    // Null on a card without the star.
    AppIconButton* starButton() const { return m_star; }
    PlayThumbnail* thumbnail() const { return m_thumbnail; }

signals:
    void opened();
    void deleteRequested();
    void starToggled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeChildren();
    void applyThemeColors();

    Play m_play;
    bool m_default = false;
    PlayThumbnail* m_thumbnail = nullptr;
    AppIconButton* m_delete = nullptr;
    AppIconButton* m_star = nullptr;
};
