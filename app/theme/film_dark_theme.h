#pragma once

#include <QPointer>
#include <QWidget>

// Shows one child under the dark theme whatever the window's theme mode is. The film screens
// wrap themselves in it.
class FilmDarkTheme : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the child.
    explicit FilmDarkTheme(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};
