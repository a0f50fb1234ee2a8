#pragma once

class QWidget;

// Keeps a layer at its parent's full rectangle from now on, through every resize of the parent
// (the layers over a film's video surface).
void keepFillingParent(QWidget* layer);
