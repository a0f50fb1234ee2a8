#pragma once

#include <app/models/play.h>

#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QPointer>

#include <optional>

class DesignerPlayListModel;

// The list of plays in the wide designer's sidebar: one column of tiles, each a miniature of the
// play (aspect ratio 1.3, corner radius 4) over its name (10-point, centred, one line, ellipsis),
// 8 apart, with 8-pixel side margins. The tile of the play being edited has a 2-pixel border in
// the primary colour and its name in that colour.
//
// A playbook may hold thousands of plays, so the list makes no widget per tile: it paints only the
// tiles in view, and a miniature is drawn the first time its tile scrolls into view, then kept
// until its play's content or the tile width changes. It shows a DesignerPlayListModel and follows
// its rows: a play that changed repaints its own tile only. A primary click on a tile asks to open
// its play; a secondary click asks for its context menu.
class DesignerPlayList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 8;
    static constexpr int kTileGap = 8;
    static constexpr double kThumbnailAspect = 1.3;

    explicit DesignerPlayList(QWidget* parent = nullptr);

    // The plays shown and the open one; the scroll position stays where it can as rows come and go.
    void setModel(DesignerPlayListModel* model);
    const QList<Play>& plays() const { return m_plays; }
    const std::optional<QString>& currentPlayId() const;

    // The tile of the play at `index` in viewport coordinates (it may lie outside the view).
    QRect tileRect(int index) const;
    // The index of the tile under a viewport point; none between tiles.
    std::optional<int> indexAt(QPoint viewportPoint) const;
    // Miniatures drawn so far (each one once until its play changes).
    int thumbnailsDrawn() const { return m_thumbnailsDrawn; }

signals:
    void playActivated(const Play& play);
    // `windowPoint` is the pointer's position in the window's coordinates.
    void contextMenuRequested(const Play& play, QPoint windowPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Miniature {
        size_t contentKey = 0;
        QPixmap pixmap;
    };
    int tileWidth() const;
    int thumbnailHeight() const;
    int nameHeight() const;
    int tileHeight() const;
    void updateScrollRange();
    // Takes the model's rows again (rows came, went or moved).
    void takeRows();
    void onRowsChanged(int first, int last);
    const QPixmap& miniatureFor(const Play& play, QSize size);

    QPointer<DesignerPlayListModel> m_model;
    QList<Play> m_plays;
    QHash<QString, Miniature> m_miniatures;
    QFont m_nameFont;
    int m_thumbnailsDrawn = 0;
};
