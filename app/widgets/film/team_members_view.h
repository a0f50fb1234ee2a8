#pragma once

#include <QListView>

// The team page's roster: a list view without its own scrolling (the page scrolls), as tall as
// its rows, painted by TeamMemberDelegate. A click on a row's menu button asks for the member's
// menu (menuRequested with the member's uid and the button's place on the screen).
class TeamMembersView : public QListView {
    Q_OBJECT
public:
    explicit TeamMembersView(QWidget* parent = nullptr);

    // Keeps the view exactly as tall as its rows.
    void fitToRows();
    // The place of a row's menu button, in the view's coordinates; empty without that row.
    QRect menuButtonRect(int row) const;

signals:
    void menuRequested(const QString& uid, const QPoint& globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
