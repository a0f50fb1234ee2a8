#pragma once

#include <app/theme/app_color_roles.h>
#include <app/utils/timer_source.h>
#include <app/widgets/designer/tutorial_keys.h>

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PlayProvider;
class QVariantAnimation;

// The first-run tutorial over the designer: seventeen steps that dim the screen, open a hole over
// the control a step is about (found through TutorialKeys) and explain it in a small card. A
// blocking step takes every pointer event (only the card's buttons answer); an interactive step
// lets events through its hole and moves on by itself, on the turn after the play store shows that
// the user did what it asks (counts are compared with baselines taken once, when the overlay
// starts).
//
// Measuring a step's control waits two turns of the event loop (the control may just have been
// built) and retries every 250 ms while the control is not laid out; each step change starts a new
// measurement generation, and an older measurement is dropped. Finishing (the last step's "Get
// Started" or "Skip tutorial" on any step) fades the overlay out over 300 ms and then calls the
// finish callback once.
class TutorialOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepCount = 17;
    static constexpr int kFadeMs = 300;
    static constexpr int kRetryMs = 250;
    static constexpr int kHoleMargin = 10;
    static constexpr int kRemeasureWidthChange = 50;

    enum class StepMode { interactive, blocking };
    // What an interactive step counts against its baseline.
    enum class Counted { nothing, players, routes, defenseShapes, textLabels };

    struct Step {
        QString title;
        QString body;
        std::optional<TutorialKeys::Anchor> target;
        QString iconName;
        QColor accent;
        StepMode mode = StepMode::blocking;
        Counted counted = Counted::nothing;
        // Done when it answers true for the store and the step's baseline; none: Next moves on.
        std::function<bool(const PlayProvider& plays, int baseline)> completionTest;
    };

    enum class CardLayout { wide, landscape, portrait };

    struct Options {
        // The timer of the 250 ms retries; a real one when null.
        std::unique_ptr<TimerSource> retryTimer;
        int fadeMs = kFadeMs;
    };

    TutorialOverlay(PlayProvider& plays, TutorialKeys* keys, std::function<void()> onFinish, QWidget* parent = nullptr);
    TutorialOverlay(PlayProvider& plays, TutorialKeys* keys, std::function<void()> onFinish, Options options,
                    QWidget* parent = nullptr);
    ~TutorialOverlay() override;

    // The steps, each with its accent among the tutorial's colours.
    static QList<Step> buildSteps(const AppColorRoles::Tutorial& colors);
    static CardLayout cardLayoutFor(QSize window);
    static int cardWidth(CardLayout layout);
    // The card's top-left corner for a window, the highlighted rectangle (none) and the system
    // insets at the top and bottom.
    static QPoint cardPosition(QSize window, const std::optional<QRect>& target, int topInset = 0, int bottomInset = 0);

    const QList<Step>& steps() const { return m_steps; }
    int currentStep() const { return m_currentStep; }
    const std::optional<QRect>& targetRect() const { return m_targetRect; }
    // The hole: the highlighted rectangle grown by 10 on every side.
    std::optional<QRect> holeRect() const;
    int baseline(Counted counted) const;
    QWidget* card() const { return m_card; }
    bool isFinishing() const { return m_finishing; }
    qreal opacity() const { return m_opacity; }

    void next();
    void prev();
    void finish();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void start();
    void _onStepEnter(int index);
    void _checkAutoAdvance();
    void _updateTargetRect();
    void _measureAndSetTarget(TutorialKeys::Anchor anchor, int generation);
    void _retryFindTarget(TutorialKeys::Anchor anchor, int generation);
    void bringIntoView(TutorialKeys::Anchor anchor);
    void _buildTooltip();
    void placeCard();
    void updateMask();
    void setOpacity(qreal opacity);
    // Runs `action` on a later turn of the event loop while the overlay exists.
    void afterFrame(std::function<void()> action);

    PlayProvider& m_plays;
    QPointer<TutorialKeys> m_keys;
    std::function<void()> m_onFinish;
    Options m_options;
    QList<Step> m_steps;
    int m_currentStep = 0;
    std::optional<QRect> m_targetRect;
    std::optional<QSize> m_lastSize;
    int m_measureGeneration = 0;
    int m_initialPlayerCount = 0;
    int m_initialRouteCount = 0;
    int m_initialTextCount = 0;
    int m_initialDefenseCount = 0;
    int m_advanceScheduledFor = -1;
    QWidget* m_card = nullptr;
    QVariantAnimation* m_fade = nullptr;
    qreal m_opacity = 0.0;
    bool m_finishing = false;
    bool m_finished = false;
};
