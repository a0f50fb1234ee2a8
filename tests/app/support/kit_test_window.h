#pragma once

#include <app/navigation/navigator.h>
#include <app/theme/app_theme.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

// A themed top-level window holding one navigator, shown and active, as the kit's widgets live in
// the application.
class KitTestWindow {
public:
    explicit KitTestWindow(Brightness brightness = Brightness::light, QSize size = {800, 600})
        : m_window(std::make_unique<QWidget>())
    {
        m_window->resize(size);
        AppTheme::applyTo(m_window.get(), brightness);
        m_navigator = new Navigator(m_window.get());
        m_navigator->setGeometry(m_window->rect());
        m_window->show();
        m_window->activateWindow();
        QApplication::setActiveWindow(m_window.get());
        (void)QTest::qWaitForWindowExposed(m_window.get());
    }

    QWidget* window() const { return m_window.get(); }
    Navigator* navigator() const { return m_navigator; }

    // A plain page with a name, for pushing.
    static QWidget* page(const QString& name)
    {
        auto* page = new QWidget();
        page->setObjectName(name);
        return page;
    }

    // Sends a key to whatever has focus (the window when nothing does), as a user's key press.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target != nullptr ? target : m_window.get(), static_cast<Qt::Key>(key), modifiers);
    }

private:
    std::unique_ptr<QWidget> m_window;
    Navigator* m_navigator = nullptr;
};
