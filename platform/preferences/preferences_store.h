#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <variant>

namespace platform {

// A failed read or write of the preferences store: a read of the wrong kind, or storage that
// could not be read or written. what() is the reason, fit for a log line.
class PreferencesError : public std::runtime_error {
public:
    explicit PreferencesError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// One stored value: text, bool, integer, real or list of texts.
using PreferenceValue = std::variant<QString, bool, qint64, double, QStringList>;

// The text of a JSON list given as the UTF-8 texts of its elements: "[", the elements separated by
// ",", then "]". The elements are not checked: the text is what they make. An element handed to a
// store that keeps lists element by element may instead be a reference (ElementDigest) to an
// element that store handed out for the same key (see ElementsReader): it stands for that text.
using JsonListElements = QList<QByteArray>;

// The text `elements` make (see JsonListElements), as UTF-8.
QByteArray jsonListText(const JsonListElements& elements);

// One change of a batch (see PreferencesStore::writeBatch): the value to store under `key`, or
// nothing to remove the key.
struct PreferenceChange {
    QString key;
    std::optional<PreferenceValue> value;
    // A text value that is a JSON list, given element by element (made with ofList(), which sets
    // `value` to the empty text in its place, so that a change with a value is a write whatever
    // it holds). It reads back as the text jsonListText() makes of the elements; a store may keep
    // it element by element, so that writing the list again costs only the elements that changed.
    std::optional<JsonListElements> listElements = std::nullopt;

    static PreferenceChange ofList(QString key, JsonListElements elements)
    {
        return PreferenceChange{.key = std::move(key), .value = PreferenceValue(QString()), .listElements = std::move(elements)};
    }

    bool removes() const { return !value; }
    // The value stored: the text of `listElements`, else `value` (nothing for a remove).
    std::optional<PreferenceValue> storedValue() const;
};

// One changed element of a stored JSON list (see PreferencesStore::replaceListElement): the list
// holds `count` elements, `previous` at `index`; afterwards `text` stands there instead, or after
// the others when `index` is `count`.
struct ListElementChange {
    qsizetype index = 0;
    qsizetype count = 0;
    QByteArray previous;
    QByteArray text;
};

// Runs `part(i)` for every i in [0, count) and returns when all have run, possibly several at a
// time on other threads.
using PartRunner = std::function<void(qsizetype count, const std::function<void(qsizetype index)>& part)>;

// A PartRunner that runs the parts one after another on the calling thread.
void runPartsInOrder(qsizetype count, const std::function<void(qsizetype index)>& part);

// Work on a stored text (see PreferencesStore::readText): gets the text as UTF-8, valid during the
// call only, and a runner for parts it may split its work into; answers whether it could use it.
// It may be called again with the same text in another form; the last call counts.
using TextReader = std::function<bool(QByteArrayView utf8, const PartRunner& runParts)>;

// Work on a stored JSON list kept element by element (see PreferencesStore::readJsonList): gets the
// UTF-8 texts of its elements, and a runner for parts; answers whether it could use them. A store
// that takes references (see JsonListElements) hands in `references` one per element, which a
// later write of the list under the same key may hand back in place of the unchanged elements'
// texts, so that neither side keeps the texts; else `references` is empty.
using ElementsReader = std::function<bool(const JsonListElements& elements, const JsonListElements& references,
                                          const PartRunner& runParts)>;

// What readText found.
struct TextRead {
    enum class Outcome {
        missing, // no value under the key
        read,    // text, and the reader used it
        unread,  // not text, or text the reader could not use: `value` holds it
    };
    Outcome outcome = Outcome::missing;
    std::optional<PreferenceValue> value;
};

// The local key-value preferences store. Keys are arbitrary text (no grouping on "/").
//
// Every operation answers asynchronously on the event loop. Reads answer nothing for a missing
// key and throw PreferencesError when the stored value is of another kind or cannot be read.
// Writes and removes are atomic (a crash never leaves half a value) and throw PreferencesError
// when they fail; then nothing changed. A key or text that is not well-formed UTF-16
// (WellFormedText) is refused so, since it would be stored as another.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual QCoro::Task<std::optional<PreferenceValue>> value(QString key) = 0;
    virtual QCoro::Task<void> setValue(QString key, PreferenceValue value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    // Sets and removes several keys at once, in the order given (a later change of a key wins):
    // afterwards either every change is stored or, when it throws PreferencesError, none is, and a
    // crash leaves one or the other. An empty batch changes nothing and succeeds.
    virtual QCoro::Task<void> writeBatch(QList<PreferenceChange> changes) = 0;
    virtual QCoro::Task<QStringList> keys() = 0;
    // Changes one element of the JSON list under `key`, as writeBatch() of the whole list with the
    // element changed would, at the cost of that element alone whatever the list's length. Answers
    // false, changing nothing, when the store does not hold the list as `change` describes it
    // (another length, another element at the index, not kept element by element): the caller then
    // writes the whole list. Fails as writeBatch() does. This implementation answers false.
    virtual QCoro::Task<bool> replaceListElement(QString key, ListElementChange change);

    // Reads the value of `key` and, when it is text, hands it to `read`, which may run on another
    // thread (the store's own, away from the event loop): `read` must not touch objects of the
    // calling thread. The value itself is answered only when `read` did not use it. Fails as
    // value() does. This implementation reads with value() and runs `read` on the calling thread.
    virtual QCoro::Task<TextRead> readText(QString key, TextReader read);
    // readText() of a value expected to be a JSON list. When the store keeps it element by element,
    // `readElements` gets the elements first (the texts a later write of the unchanged elements
    // hands back costs the store nothing); when it is not kept so, or `readElements` refuses the
    // elements, `read` gets the whole text as readText() gives it. Both may run on the store's
    // threads. This implementation is readText().
    virtual QCoro::Task<TextRead> readJsonList(QString key, TextReader read, ElementsReader readElements);
    // The first `count` elements (fewer when the list is shorter) of a JSON list kept element by
    // element, handed to `readHead` as readJsonList() hands the whole list, at the cost of those
    // elements alone whatever the length of the list: what a view shows before the whole list is
    // read. Answers false when there was nothing to hand (no such list, not kept element by
    // element, or a store that cannot read a part of a list) or `readHead` refused it; the caller
    // then waits for the whole list. Never fails. This implementation answers false.
    virtual QCoro::Task<bool> readJsonListHead(QString key, qsizetype count, ElementsReader readHead);

    // Typed reads: nothing when missing, PreferencesError when the stored kind differs.
    QCoro::Task<std::optional<QString>> getString(QString key);
    QCoro::Task<std::optional<bool>> getBool(QString key);
    QCoro::Task<std::optional<qint64>> getInt(QString key);
    QCoro::Task<std::optional<double>> getDouble(QString key);
    QCoro::Task<std::optional<QStringList>> getStringList(QString key);

    QCoro::Task<void> setString(QString key, QString value);
    QCoro::Task<void> setBool(QString key, bool value);
    QCoro::Task<void> setInt(QString key, qint64 value);
    QCoro::Task<void> setDouble(QString key, double value);
    QCoro::Task<void> setStringList(QString key, QStringList value);
};

} // namespace platform
