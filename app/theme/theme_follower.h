#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>

#include <functional>

class AppTheme;
class QWidget;

// Keeps what a widget took from the theme (colours handed to a kit widget, a palette it carries)
// in step with the theme that governs it. `apply` runs at once with AppTheme::of(widget) and again
// whenever that theme changes: a live switch of the application's theme (the palette change that
// reaches every widget of the subtree), or the widget moving under another theme. It never runs
// twice in a row for the same theme, so it may set the widget's palette itself. The parent's
// palette change is watched too: Qt does not pass palette changes on to a widget with a style sheet.
// The follower is a child of the widget and goes with it.
class ThemeFollower final : public QObject {
public:
    using Apply = std::function<void(const AppTheme& theme)>;

    static void follow(QWidget* widget, Apply apply);
    // One role of the widget's palette in a colour of the theme, kept in step with it.
    static void setPaletteColor(QWidget* widget, QPalette::ColorRole role, std::function<QColor(const AppTheme&)> pick);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ThemeFollower(QWidget* widget, Apply apply);
    void reapply();
    void watchParent();

    QWidget* m_widget;
    QPointer<QWidget> m_parent;
    Apply m_apply;
    const AppTheme* m_applied = nullptr;
};
