#pragma once

#include <app/widgets/progress_indicator.h>

// A 4-pixel bar across its width: filled to a value, or (indeterminate) a segment that sweeps
// across the track.
class LinearProgressIndicator : public ProgressIndicator {
    Q_OBJECT
public:
    explicit LinearProgressIndicator(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
