#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class CloudStorageModel;

// The painted lines of the cloud storage list: a small bold heading per group and a 64 px row per
// film (status icon, name, detail line, and a menu button at its right end). It is as tall as all
// its lines and lives in a scroll area; only the lines in the exposed area are painted, so a
// thousand films cost what a screenful does. It follows its model (CloudStorageModel) line by
// line: a changed film repaints its row only.
//
// Keys (stable names of what automation addresses): a film's row is "storage-" + video id, its
// menu button "storage-row-menu-" + video id; rowRect and menuButtonRect find them.
//
// The user opens a film's menu with a click on its menu button, a right click on the row, or,
// with the list focused, Up and Down to pick a row and Enter, Space or the Menu key.
class CloudStorageList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeadingHeight = 36;
    static constexpr int kRowHeight = 64;
    static constexpr int kMenuButtonSize = 40;

    explicit CloudStorageList(CloudStorageModel* model, QWidget* parent = nullptr);

    // The line of a key ("storage-<id>", "storage-row-menu-<id>"); -1 when none.
    int rowOfKey(const QString& key) const;
    // Where a line lies in this widget.
    QRect rowRect(int row) const;
    QRect menuButtonRect(int row) const;
    // The line under a point; -1 when none.
    int rowAt(int y) const;
    // The film row the keyboard is on; -1 when none.
    int currentRow() const { return m_current; }
    // How many lines the last paint drew.
    int paintedLineCount() const { return m_paintedLines; }

    QSize sizeHint() const override;

signals:
    // The user asked for a film's menu: under its menu button (`fromButton`) or at a point
    // (global coordinates).
    void menuRequested(const QString& videoId, QPoint globalAt, bool fromButton);
    // The keyboard moved to a row; `rect` is where it lies in this widget (a scroll area brings
    // it into view).
    void currentRowMoved(const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _relayout();
    void _repaintRows(int first, int last);
    bool _isFilm(int row) const;
    QString _videoId(int row) const;
    void _requestMenu(int row, bool fromButton, QPoint globalAt);
    void _moveCurrent(int step);

    QPointer<CloudStorageModel> m_model;
    // The top of each line, and the total height at the end.
    QVector<int> m_tops;
    int m_current = -1;
    int m_hoveredButton = -1;
    int m_paintedLines = 0;
};
