#pragma once

#include <app/models/play.h>

#include <QColor>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class BoxShadowCache;
class PlayThumbnailRenderer;

// One play of a playbook grid: a header row (in edit mode a 24-pixel check box, then the play's
// name in 12-pixel text, bold and in the primary colour when checked, and a TagPill of the play's
// first own tag), a 4-pixel gap, and the preview filling the rest: a white box with corners of
// radius 8, a border of 2 in the primary colour when checked else 1 in the theme's previewBorder, a shadow of
// black at 5 % (2 down, blur 4), and inside it the play's PlayThumbnail clipped to the corners.
//
// A click (or Enter, Space) runs onTap; a long press runs onLongPress; a right click (or the Menu
// key) runs onSecondaryTap with the global position. In edit mode only onTap is offered.
// Grids reuse one card for many plays over time: setPlay swaps what it shows.
//
// Everything the card shows (header text, pill, shadow, box and thumbnail) is painted once into
// one opaque picture, laid on the colour behind the card, and a paint is a single blit of it: a
// grid that scrolls moves pictures and lays out no text. The picture is made again only when
// something it shows changes (another play, a checked state, edit mode, size, theme or palette);
// its thumbnail comes from PlayThumbnail's cache, its shadow from the cache of shadow pictures its
// owner hands it (the grid's, which all its cards share; none: made afresh for each picture). An opaque picture copies as plain rows, where
// blending a transparent one may hand the rows to worker threads and wait for them.
//
// With a thumbnail renderer (setThumbnailRenderer()), a thumbnail not yet in the cache is drawn
// off the GUI thread: the picture shows the white preview box until then, and
// thumbnailsReady() makes it again once the renderer has drawn this card's thumbnail.
class PlaybookPlayCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 24;
    static constexpr int kHeaderGap = 4;
    static constexpr int kCheckboxSize = 24;
    static constexpr int kNamePixels = 12;
    static constexpr double kPreviewRadius = 8.0;

    PlaybookPlayCard(Play play, BoxShadowCache* shadows, QWidget* parent = nullptr);

    const Play& play() const { return m_play; }
    void setPlay(Play play);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isEditMode() const { return m_editMode; }
    void setEditMode(bool editMode);
    // The name's colour while not checked; invalid for the theme's on-surface colour.
    void setNameColor(const QColor& color);
    // Whether the header shows the pill of the play's first tag (it does unless told otherwise).
    void setTagShown(bool shown);
    // What the header says for a play without a name (nothing unless told otherwise).
    void setEmptyNameText(const QString& text);

    std::function<void()> onTap;
    std::function<void()> onLongPress;
    std::function<void(QPoint)> onSecondaryTap;

    // Where the preview box lies in the card.
    QRect previewRect() const;
    // Where the name and the pill lie (for tests and pictures).
    QRect nameRect() const;
    QRect pillRect() const;
    // Where the thumbnail lies: the preview box inside its border.
    QRect thumbnailRect() const;

    // Draws the thumbnails that are not cached yet through `renderer` (none: on the GUI thread).
    void setThumbnailRenderer(PlayThumbnailRenderer* renderer);
    // Whether the picture shows the white box in place of a thumbnail still being drawn.
    bool isWaitingForThumbnail() const { return !m_missingThumbnailKey.isEmpty(); }
    // The renderer finished pictures: the card's picture is made again when its thumbnail is one.
    void thumbnailsReady();
    // Asks the renderer again for the thumbnail the picture waits for (after its pending requests
    // were dropped).
    void requestMissingThumbnail();

    // Whether the picture for what the card shows now is ready (the next paint is a blit).
    bool hasPicture() const;
    // Makes that picture now, so that a grid can prepare the cards just outside the screen
    // between frames instead of in the frame that shows them.
    void preparePicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void paintPicture(QPainter& painter);
    // The thumbnail of the play at `size`: from the cache, else drawn now without a renderer, else
    // null while the renderer draws it (its key then kept in m_missingThumbnailKey).
    QPixmap thumbnailPicture(QSize size, qreal ratio, double cornerRadius);
    void dropPicture();
    double borderWidth() const { return m_selected ? 2.0 : 1.0; }

    Play m_play;
    bool m_selected = false;
    bool m_editMode = false;
    QColor m_nameColor;
    bool m_tagShown = true;
    QString m_emptyNameText;
    // What the thumbnail draws of m_play (ThumbnailPainter::contentKey).
    size_t m_contentKey = 0;
    QPixmap m_picture;
    BoxShadowCache* m_shadows = nullptr;
    QPointer<PlayThumbnailRenderer> m_renderer;
    // The cache key of the thumbnail the picture waits for; empty when it waits for none.
    QString m_missingThumbnailKey;
    QTimer m_pressTimer;
    QPoint m_pressPosition;
    bool m_pressing = false;
    bool m_longPressed = false;
};
