#pragma once

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

// The end of a dialog: its result, or a rejection when the dialog is destroyed while open (its
// window closed under it), so that a waiting coroutine always resumes.
class DialogEnd : public QObject {
    Q_OBJECT
public:
    explicit DialogEnd(QDialog* dialog);

signals:
    void ended(int result);
};

// Opens the dialog window-modal (the application keeps running, no nested event loop) and
// completes with its result once it ends.
QCoro::Task<int> openWindowModalAndWait(QPointer<QDialog> dialog);

// The desktop's save dialog, window-modal on `window`: starts at `suggestedPath`, appends
// `defaultSuffix` to a name typed without one and offers `nameFilter`; nothing when cancelled.
QCoro::Task<std::optional<QString>> chooseSavePathWindowModal(QPointer<QWidget> window, QString suggestedPath,
                                                              QString defaultSuffix, QString nameFilter);
