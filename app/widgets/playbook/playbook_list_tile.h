#pragma once

#include <app/widgets/kit_button.h>

#include <QColor>

// A row of the playbook's sidebar, drawer, sheets and folder dialog: a leading icon, a title, an
// optional subtitle under it and an optional trailing text (a count). A highlighted row lies on
// the primary container. The icon and title may take a colour of their own (the primary colour
// for "New Folder", the error colour for "Delete"). Clicks, Enter and Space emit clicked().
class PlaybookListTile : public KitButton {
    Q_OBJECT
public:
    PlaybookListTile(const QString& iconName, const QString& title, QWidget* parent = nullptr);

    QString title() const { return text(); }
    QString iconName() const { return m_iconName; }
    void setIconName(const QString& name);
    void setSubtitle(const QString& subtitle);
    QString subtitle() const { return m_subtitle; }
    void setTrailingText(const QString& trailing);
    QString trailingText() const { return m_trailing; }
    void setHighlighted(bool highlighted);
    bool isHighlighted() const { return m_highlighted; }
    // Colours of the icon and of the title; invalid to follow the theme.
    void setAccentColors(const QColor& icon, const QColor& title);
    void setRowHeight(int height);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    QString m_subtitle;
    QString m_trailing;
    bool m_highlighted = false;
    QColor m_iconColor;
    QColor m_titleColor;
    int m_rowHeight = 0;
};
