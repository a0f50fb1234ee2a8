#pragma once

#include <QString>
#include <QWidget>

class AppTopBar;
class QLabel;

// The page of "/upload/<token>", under the film screens' dark theme: upload links are for the
// team's web application, so it only tells the user to open the link in a web browser. It may be
// open while nobody is signed in, so it calls nothing and resumes nothing. Its back arrow leaves
// it: back to the page beneath, or to the sign-in screen when it is the only page.
class PublicUploadScreen : public QWidget {
    Q_OBJECT
public:
    explicit PublicUploadScreen(QString token, QWidget* parent = nullptr);

    const QString& token() const { return m_token; }
    AppTopBar* topBar() const { return m_topBar; }
    QLabel* messageLabel() const { return m_message; }

private:
    // Leaves a page that has nothing beneath it.
    void leave();

    QString m_token;
    AppTopBar* m_topBar = nullptr;
    QLabel* m_message = nullptr;
};
