#pragma once

#include <QWidget>

class PendingLinkUploadsController;
class QLabel;
class QVBoxLayout;

// The games tab's panel of link uploads waiting for a coach (editor teams only): hidden while
// there is no list or an empty one; otherwise a rounded panel in the surface colour headed
// "Pending — uploaded via link (n)" with one compact row per film (keyed "pending-upload-" + id):
// the status icon, the name, "from <uploader> · <status> · <size>", "File under game" and a
// delete button ("Delete").
class PendingLinkUploads : public QWidget {
    Q_OBJECT
public:
    // Takes the controller over and starts it.
    explicit PendingLinkUploads(PendingLinkUploadsController* controller, QWidget* parent = nullptr);

    PendingLinkUploadsController* controller() const { return m_controller; }
    QLabel* heading() const { return m_heading; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    PendingLinkUploadsController* m_controller = nullptr;
    QLabel* m_heading = nullptr;
    QVBoxLayout* m_rows = nullptr;
};
