#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A round avatar: the person's image when there is one, else their initials on a tonal disc,
// else a person icon.
class AppAvatar : public QWidget {
    Q_OBJECT
public:
    explicit AppAvatar(const QString& name = {}, int diameter = 40, QWidget* parent = nullptr);

    void setName(const QString& name);
    QString name() const { return m_name; }
    // A null image shows the initials.
    void setImage(const QImage& image);
    // Initials to show in place of those of the name ("?" for someone unknown); empty to derive
    // them from the name again.
    void setInitials(const QString& initials);
    // The disc behind the initials in a fixed colour with white initials (lists on a dark sheet);
    // invalid for the theme's tonal disc.
    void setDiscColor(const QColor& color);
    void setDiameter(int diameter);

    // Up to two letters: the first letters of the first and the last word, upper case; the part
    // before "@" of an address counts as the name.
    static QString initialsFor(const QString& name);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    QString m_initials;
    QColor m_discColor;
    QImage m_image;
    int m_diameter;
};
