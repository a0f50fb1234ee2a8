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
// lets events through its hole, and through the holes of the other controls its text asks for (the
// toolbar's options: colours, route modes, styles and tips, shapes), and moves on by itself, on
// the turn after the play store shows that the user did what it asks (counts are compared with
// baselines taken once, when the overlay starts). A hole covers the part of its control that is on
// screen (a control in a scrolled panel is clipped by the panel).
//
// Measuring a step's controls waits two turns of the event loop (the control may just have been
// built) and retries every 250 ms while the control is not laid out; each step change starts a new
// measurement generation, and an older measurement is dropped. A key that moves to another view
// (the toolbars build their controls anew on every edit) measures the step's controls again. The
// card is placed by the step's target and its own height and always lies wholly inside the window
// when the window can hold it. Finishing (the last step's "Get Started" or "Skip tutorial" on any
// step) fades the overlay out over 300 ms and then calls the finish callback once.
class TutorialOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepCount = 17;
    static constexpr int kFadeMs = 300;
    static constexpr int kRetryMs = 250;
    static constexpr int kHoleMargin = 10;
    static constexpr int kPassMargin = 4;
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
        // The other controls the step's text asks for, lit and (on an interactive step) let
        // through with the target.
        QList<TutorialKeys::Anchor> alsoThrough;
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
    // The card's top-left corner for a window, the highlighted rectangle (none), the card's height
    // and the system insets at the top and bottom.
    static QPoint cardPosition(QSize window, const std::optional<QRect>& target, int cardHeight, int topInset = 0,
                               int bottomInset = 0);

    const QList<Step>& steps() const { return m_steps; }
    int currentStep() const { return m_currentStep; }
    const std::optional<QRect>& targetRect() const { return m_targetRect; }
    // The hole: the highlighted rectangle grown by 10 on every side.
    std::optional<QRect> holeRect() const;
    // The holes of the step's other controls (alsoThrough) that are shown: each control's
    // rectangle on screen grown by 4 on every side.
    const QList<QRect>& passRects() const { return m_passRects; }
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
    // Measures the current step's controls again on a later turn, once however many keys move.
    void _remeasureSoon();
    void _measurePassRects();
    // The part of a view inside all of its ancestors up to this overlay's parent, in this overlay's
    // coordinates; empty when none of it is on screen.
    QRect visibleRectOf(const QWidget* view) const;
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
    QList<QRect> m_passRects;
    bool m_remeasureScheduled = false;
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
