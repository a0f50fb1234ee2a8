#pragma once

#include <QPointer>

class Navigator;

// A handle on the window's navigator that code outside the view tree can hold: the window's
// navigator attaches itself, and currentState() answers it while it lives.
class NavigatorKey {
public:
    Navigator* currentState() const { return m_navigator; }
    void attach(Navigator* navigator) { m_navigator = navigator; }

private:
    QPointer<Navigator> m_navigator;
};

// The application's one navigator key, created on first use.
NavigatorKey& appNavigatorKey();
