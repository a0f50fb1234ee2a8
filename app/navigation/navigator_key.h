#pragma once

#include <QPointer>

#include <vector>

class Navigator;
class QWidget;

// A handle on a window's navigator for the widgets of the window that the navigator does not hold
// (the root view itself, the update banner, the message host). The root view owns the key,
// attaches its navigator to it and makes its own subtree the key's scope; Navigator::of() answers
// the key's navigator for a widget of the scope that no navigator holds.
class NavigatorKey {
public:
    NavigatorKey() = default;
    ~NavigatorKey();
    NavigatorKey(const NavigatorKey&) = delete;
    NavigatorKey& operator=(const NavigatorKey&) = delete;

    // The attached navigator while it lives.
    Navigator* currentState() const { return m_navigator; }
    void attach(Navigator* navigator) { m_navigator = navigator; }

    // Makes this the key of the widget's subtree; the widget forgets it when the key goes.
    void attachTo(QWidget* scope);
    // The key of the nearest scope around the widget (the widget included); null when none.
    static NavigatorKey* of(const QWidget* context);

private:
    QPointer<Navigator> m_navigator;
    std::vector<QPointer<QWidget>> m_scopes;
};
