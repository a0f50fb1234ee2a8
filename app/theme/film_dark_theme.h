#pragma once

#include <QPointer>
#include <QWidget>

// Shows one child under the dark theme whatever the window's theme mode is. The film screens
// wrap themselves in it, through wrapScreen.
class FilmDarkTheme : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the child.
    explicit FilmDarkTheme(QWidget* child, QWidget* parent = nullptr);

    // Fills `screen` with `content` under the dark theme and marks the screen itself dark as well:
    // a dialog, sheet or menu takes the theme of the widget it is opened from, and the film screens
    // open theirs from the screen, so everything they open has the film look in every theme mode.
    // Answers the wrapper, which the screen's new zero-margin layout holds.
    static FilmDarkTheme* wrapScreen(QWidget* screen, QWidget* content);
    // The content of a film player screen: a page on a black background, for wrapScreen.
    static QWidget* blackContent();

    QWidget* child() const { return m_child; }

private:
    QPointer<QWidget> m_child;
};
