#pragma once

#include <app/models/film/annotated_frame.h>
#include <app/models/film/annotation_stroke.h>
#include <app/services/share_service.h>

#include <QList>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <stdexcept>

class QNetworkAccessManager;

// Exporting a frame failed: the frame's address answered another status ("Frame fetch failed
// (404)"), the network failed or took over 30 s, or the answer was no image (the decoder's words)
// or could not be encoded ("PNG encode failed").
class FrameExportError : public std::runtime_error {
public:
    explicit FrameExportError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Paints strokes over encoded image bytes (composeAnnotatedFrame of the painters); called on a
// worker thread, so it must touch nothing but its arguments.
using FrameComposer = std::function<AnnotatedFramePng(const QByteArray& encodedImage, const QList<AnnotationStroke>& strokes)>;

inline constexpr int kFrameFetchTimeoutMs = 30000;

// Fetches the frame image at `frameUrl` (GET, at most 30 s), paints the strokes over it with
// `compose` and hands the PNG to `share` as "image/png" under `fileName`. Fails with a
// FrameExportError (or the share's ShareError) and then shares nothing; a share the user cancels
// answers cancelled.
QCoro::Task<ShareOutcome> exportAnnotatedFrame(QNetworkAccessManager* network, ShareService* share, FrameComposer compose,
                                               QString fileName, QList<AnnotationStroke> strokes, QUrl frameUrl);
