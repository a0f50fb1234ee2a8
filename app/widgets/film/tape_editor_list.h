#pragma once

#include <QListView>
#include <QString>

#include <optional>

class QTimer;
class TapeEditorRowsModel;

// The tape editor's list of sections and plays (TapeEditorRowsModel), painted row by row: a
// section's header (title, play count and intro, microphone, menu button) and its plays (drag
// handle, name, time range, tag chips, take chip). A play is moved by dragging its handle; the
// drop line shows where it lands. Clicks on a header's title or menu and on a loaded play are
// reported; none while the list is disabled (the editor is busy), though dragging stays. While a
// play is held within kAutoScrollEdge of the top or bottom edge, the list scrolls towards that edge
// by itself (faster the nearer the pointer is to it) and the drop line follows.
class TapeEditorList : public QListView {
    Q_OBJECT
public:
    enum class Part { row, handle, title, menu, chip };

    static constexpr int kHeaderHeight = 60;
    static constexpr int kPlayHeight = 60;
    static constexpr int kPlayWithTagsHeight = 84;
    static constexpr int kBottomSpace = 24;
    static constexpr int kAutoScrollEdge = 48;
    static constexpr int kAutoScrollIntervalMs = 16;
    static constexpr int kAutoScrollMaxStep = 18;

    explicit TapeEditorList(TapeEditorRowsModel* model, QWidget* parent = nullptr);

    // Where a part of the row with this key ("section-<id>", "play-<cut id>") lies in the
    // viewport; empty when the row is not listed.
    QRect partRect(const QString& key, Part part) const;
    // The flat index at which a play dropped at this viewport point lands.
    int dropIndexAt(const QPoint& point) const;

    void setActionsEnabled(bool enabled);
    bool actionsEnabled() const { return m_actionsEnabled; }

signals:
    void titleClicked(int sectionIndex);
    void menuClicked(int sectionIndex);
    void playClicked(const QString& cutId);
    void moveRequested(int from, int to);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The pixels to scroll per step for a pointer at this viewport height: negative towards the
    // top, 0 outside the edges.
    int autoScrollStep(int y) const;
    void updateAutoScroll();
    void autoScroll();

    std::optional<Part> partAt(const QModelIndex& index, const QPoint& point) const;

    TapeEditorRowsModel* m_model;
    bool m_actionsEnabled = true;
    int m_dragRow = -1;
    int m_dropIndex = -1;
    QPoint m_dragPoint;
    QTimer* m_autoScroll = nullptr;
    QModelIndex m_pressed;
    std::optional<Part> m_pressedPart;
};
