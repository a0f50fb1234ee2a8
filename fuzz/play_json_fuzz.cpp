// The readers of the playbook's stored lists (plays, folders, tags) on any text. A list read is
// written and read again to the same values, and reading it in parts gives what reading it whole
// gives; a list refused says why.

#include "fuzz_check.h"

#include <app/models/json_codec.h>
#include <app/models/play.h>
#include <app/models/play_group.h>
#include <app/models/play_tag.h>
#include <platform/clock.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

// The readers take "now" from a clock (for a missing time); a fixed one keeps runs repeatable.
class FixedClock : public platform::Clock {
public:
    QDateTime now() const override { return QDateTime(QDate(2026, 1, 15), QTime(12, 0)); }
    qint64 monotonicMs() const override { return 0; }
};

// What a list reads as once written: the writer stores a route's end mark as its last segment's
// tip when it has per-segment tips (PlayRoute::writeJson), while the reader keeps a stored end mark
// that says otherwise (as lists from before per-segment tips need). That one field is compared as
// it will be written; everything else must come back exactly.
template <typename T>
QList<T> asWritten(QList<T> items)
{
    return items;
}

template <>
QList<Play> asWritten(QList<Play> plays)
{
    for (Play& play : plays) {
        for (PlayRoute& route : play.routes) {
            if (route.segmentTips && !route.segmentTips->isEmpty()) {
                route.lineTip = route.segmentTips->constLast().value_or(LineTip::none);
            }
        }
    }
    return plays;
}

template <typename T>
void checkList(QByteArrayView text, const platform::Clock& clock, const char* reader)
{
    const JsonReadResult<QList<T>> read = decodeJsonList<T>(text, clock);
    const auto inOrder = [](qsizetype count, const std::function<void(qsizetype)>& part) {
        for (qsizetype i = 0; i < count; ++i) {
            part(i);
        }
    };
    const JsonReadResult<QList<T>> inParts = decodeJsonListInParts<T>(text, clock, inOrder);
    fuzz::require(inParts.ok() == read.ok() && inParts.error() == read.error()
                      && (!read.ok() || inParts.value() == read.value()),
                  "reading in parts gives what reading whole gives");
    if (!read.ok()) {
        fuzz::requireReason(read.error(), reader);
        return;
    }
    const QByteArray written = encodeJsonList(read.value());
    const JsonReadResult<QList<T>> again = decodeJsonList<T>(written, clock);
    const bool same = again.ok() && again.value() == asWritten(read.value());
    if (!same) {
        std::fprintf(stderr, "Written: %s\nRead back: %s\n", written.constData(),
                     again.ok() ? encodeJsonList(again.value()).constData() : qPrintable(again.error()));
    }
    fuzz::require(same, "a list reads back as it was");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FixedClock clock;
    const QByteArrayView text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    checkList<Play>(text, clock, "the plays reader");
    checkList<PlayGroup>(text, clock, "the folders reader");
    checkList<PlayTag>(text, clock, "the tags reader");
    return 0;
}
