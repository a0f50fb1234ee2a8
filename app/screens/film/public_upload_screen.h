#pragma once

#include <app/widgets/placeholder_page.h>

#include <QString>

// Holds the place of the public upload-link screen, opened for "/upload/<token>".
class PublicUploadScreen : public PlaceholderPage {
    Q_OBJECT
public:
    explicit PublicUploadScreen(QString token, QWidget* parent = nullptr);

    const QString& token() const { return m_token; }

private:
    QString m_token;
};
