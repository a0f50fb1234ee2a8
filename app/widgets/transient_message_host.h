#pragma once

#include <QPointer>
#include <QQueue>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppButton;
class QLabel;
class QVariantAnimation;
class TimerSource;

// Short messages at the bottom of an area of the window (a snackbar). One message shows at a
// time for its duration — 4 s by default, 2 s for progress notes and small confirmations, 8 s
// for failures of long operations — and later messages wait in a queue. A message may carry one
// action; pressing it runs the action and hides the message.
class TransientMessageHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDefaultDurationMs = 4000;
    static constexpr int kShortDurationMs = 2000;
    static constexpr int kLongDurationMs = 8000;

    struct Action {
        QString label;
        std::function<void()> onPressed;
    };

    // Lies over the bottom of the area, which becomes its parent; widgets inside the area find it
    // with of().
    explicit TransientMessageHost(QWidget* area);
    ~TransientMessageHost() override;

    // The host of the nearest ancestor area, else the one over the window of the context's
    // navigator (Navigator::of).
    static TransientMessageHost* of(const QWidget* context);
    // Shows a message through of(context); does nothing (and says so on standard error) when
    // there is no host.
    static void showFor(const QWidget* context, const QString& text, int durationMs = kDefaultDurationMs);

    // Queues a message; it shows at once when nothing else is showing. A valid background colour
    // replaces the theme's (confirmations on green), with white or near-black text, whichever reads.
    void showMessage(const QString& text, int durationMs = kDefaultDurationMs, std::optional<Action> action = {},
                     const QColor& background = {});
    // Hides the current message now; the next one follows.
    void dismissCurrent();
    // Hides the current message and drops the queue.
    void clear();

    bool isShowingMessage() const { return m_current.has_value(); }
    QString currentText() const { return m_current ? m_current->text : QString(); }
    int currentDurationMs() const { return m_current ? m_current->durationMs : 0; }
    // The background of the current message; invalid for the theme's.
    QColor currentBackground() const { return m_current ? m_current->background : QColor(); }
    int queuedCount() const { return static_cast<int>(m_queue.size()); }
    AppButton* actionButton() const { return m_action; }

    // Replaces the timer (tests drive a manual one).
    void setTimerSource(std::unique_ptr<TimerSource> timer);

signals:
    void messageShown(const QString& text);
    void messageHidden(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Message {
        QString text;
        int durationMs = kDefaultDurationMs;
        std::optional<Action> action;
        QColor background;
    };
    void showNext();
    void place(qreal slide);
    void applyThemeColors();

    QPointer<QWidget> m_area;
    QLabel* m_label = nullptr;
    AppButton* m_action = nullptr;
    QVariantAnimation* m_slide = nullptr;
    std::unique_ptr<TimerSource> m_timer;
    std::optional<Message> m_current;
    QQueue<Message> m_queue;
    qreal m_slideProgress = 1.0;
};
