#pragma once

#include <app/widgets/kit_button.h>

// A row of the save dialog's folder list: an icon, a title and an optional subtitle, and a check
// mark at the end while the row is the chosen one (the icon and the check mark then take the
// theme's primary colour). Clicks, Enter and Space emit clicked().
class FolderChoiceRow : public KitButton {
    Q_OBJECT
public:
    FolderChoiceRow(const QString& iconName, const QString& title, const QString& subtitle, bool chosen, QWidget* parent = nullptr);

    QString title() const { return text(); }
    QString subtitle() const { return m_subtitle; }
    bool isChosen() const { return m_chosen; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    QString m_subtitle;
    bool m_chosen;
};
