#pragma once

#include <QWidget>

class AppIconButton;
class AppTopBar;
class QLabel;
class QVBoxLayout;

// A plain page that holds the place of a screen still to be built: a top bar with a back arrow
// (shown when there is somewhere to go back to) and a title, and one centred line of text.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(const QString& title, const QString& note, QWidget* parent = nullptr);

    AppTopBar* topBar() const { return m_topBar; }
    // Shows the back arrow also when there is nothing beneath the page; the page then handles
    // backPressed itself (the navigator's pop does nothing).
    void setAlwaysOffersBack(bool always);
    // An icon button at the end of the top bar that opens a named route on top of this page.
    AppIconButton* addRouteAction(const QString& iconName, const QString& tooltip, const QString& route);
    // The layout below the note, for a placeholder that shows a little more.
    QVBoxLayout* contentLayout() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void updateBackArrow();

    AppTopBar* m_topBar = nullptr;
    bool m_followsNavigator = false;
    bool m_alwaysOffersBack = false;
    QLabel* m_note = nullptr;
    QVBoxLayout* m_content = nullptr;
};
