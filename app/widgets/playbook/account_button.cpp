/*
 * Draws the signed-in user as a round button, with a photo when one could be loaded and an initial
 * otherwise. AuthProvider::changed leads to refresh(), which works out the letter and the photo,
 * stores both and asks for a repaint. paintEvent() then works from the stored values, so the
 * picture file is read when its address changes and not on each paint.
 */
#include "account_button.h"

#include <app/models/playbook_library.h>
#include <app/providers/auth_provider.h>
#include <app/theme/app_theme.h>
#include <app/widgets/kit_paint.h>

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

using namespace Qt::StringLiterals;

AccountButton::AccountButton(AuthProvider* auth, QWidget* parent) : KitButton(parent), m_auth(auth)
{
    setObjectName(u"accountButton"_s);
    setToolTip(u"Account"_s);
    setAccessibleName(u"Account"_s);
    setFixedSize(sizeHint());
    if (m_auth) {
        connect(m_auth, &AuthProvider::changed, this, [this] { refresh(); });
    }
    // The signal reports later changes only, so the state at construction is fetched here.
    refresh();
}

// Without a provider, or after it is destroyed (m_auth is a QPointer), the three values stay empty
// and the button falls back to the letter.
void AccountButton::refresh()
{
    std::optional<QString> name;
    std::optional<QString> email;
    std::optional<QString> photo;
    if (m_auth) {
        name = m_auth->displayName();
        email = m_auth->email();
        photo = m_auth->photoURL();
    }
    m_initial = playbook_library::accountInitial(name, email);
    // The optional is dereferenced on the strength of this check alone, so isShowablePhotoUrl()
    // has to refuse an absent address.
    const QString photoUrl = playbook_library::isShowablePhotoUrl(photo) ? *photo : QString();
    // An unchanged address keeps the image already loaded. A new one drops the old image first, so
    // a remote or unreadable picture leads to the letter and not to the previous photo.
    if (photoUrl != m_photoUrl) {
        m_photoUrl = photoUrl;
        m_photo = QImage();
        // Only a picture on this device is shown; a remote one keeps the letter.
        const QUrl url(photoUrl);
        if (url.isLocalFile()) {
            m_photo = QImage(url.toLocalFile());
        }
    }
    update();
}

void AccountButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const ColorScheme& c = AppTheme::of(this).colors;
    const QRectF disc(width() / 2.0 - kAvatarRadius, height() / 2.0 - kAvatarRadius, 2.0 * kAvatarRadius, 2.0 * kAvatarRadius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.primary);
    painter.drawEllipse(disc);
    if (!m_photo.isNull()) {
        QPainterPath clip;
        clip.addEllipse(disc);
        painter.setClipPath(clip);
        painter.drawImage(disc, m_photo);
        // The clip must end here: in a button 40 wide the disc spans 6 to 34, while the state
        // layer below spans 2 to 38.
        painter.setClipping(false);
    } else {
        QFont font = AppTheme::of(this).text.labelLarge;
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(c.onPrimary);
        painter.drawText(disc, Qt::AlignCenter, m_initial);
    }
    const double layer = kit_paint::stateLayerOpacity(underMouse(), isDown(), false);
    if (layer > 0.0) {
        painter.setBrush(AppTheme::withOpacity(c.onSurface, layer));
        painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    kit_paint::paintFocusRing(painter, this, QRectF(rect()), width() / 2.0);
}
