#pragma once

#include <QImage>
#include <QRgb>
#include <QString>
#include <QWidget>

// The round avatar of the account page's profile, `radius` pixels: the photo when one is loaded
// (cut to the disc, filling it), else the initials (white, bold, 32) on the disc colour.
class AccountAvatarDisc : public QWidget {
public:
    AccountAvatarDisc(int radius, QRgb discColor, QWidget* parent);

    void setContent(const QString& initials, const QImage& photo);
    const QString& initials() const { return m_initials; }
    bool showsPhoto() const { return !m_photo.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRgb m_discColor;
    QString m_initials;
    QImage m_photo;
};
