#pragma once

#include <app/widgets/kit_button.h>

#include <QImage>
#include <QPointer>

class AuthProvider;

// The account button of the playbook headers: a disc of radius 14 on the primary colour showing
// the signed-in user's photo when its address has a scheme and the picture can be read from this
// device, else the letter of playbook_library::accountInitial. It follows every change of the
// sign-in state.
class AccountButton : public KitButton {
    Q_OBJECT
public:
    static constexpr int kAvatarRadius = 14;

    explicit AccountButton(AuthProvider* auth, QWidget* parent = nullptr);

    QString initial() const { return m_initial; }
    bool showsPhoto() const { return !m_photo.isNull(); }

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<AuthProvider> m_auth;
    QString m_initial;
    QString m_photoUrl;
    QImage m_photo;
};
