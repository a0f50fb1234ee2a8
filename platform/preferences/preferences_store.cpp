/*
 * Builds the typed reads and writes of the store on the virtual value() and setValue(), and gives
 * the list and text operations defaults that need no list kept element by element. A typed read
 * awaits value() and passes the answer through one template that tells a missing key from a value
 * of another kind. A typed write wraps its argument in the variant and awaits setValue(), so
 * failures there reach the caller unchanged.
 */
#include "preferences_store.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace platform {
namespace {

template <typename T>
std::optional<T> typed(const QString& key, const std::optional<PreferenceValue>& stored, const char* kindName)
{
    // A missing key is settled first, so that only a present value can throw. The match is on the
    // exact alternative, with no conversion: a stored qint64 1 read through getBool() throws
    // instead of giving true.
    if (!stored) {
        return std::nullopt;
    }
    if (const T* value = std::get_if<T>(&*stored)) {
        return *value;
    }
    throw PreferencesError(u"The value of \"%1\" is not %2"_s.arg(key, QString::fromLatin1(kindName)));
}

} // namespace

QByteArray jsonListText(const JsonListElements& elements)
{
    // Two brackets plus one comma fewer than the elements: 1, 22 and 333 need 2 + 2 + 6 = 10
    // bytes. The max keeps an empty list at 2, where the subtraction would give 1.
    qsizetype size = 2 + std::max<qsizetype>(elements.size() - 1, 0);
    for (const QByteArray& element : elements) {
        size += element.size();
    }
    QByteArray text;
    text.reserve(size);
    text.append('[');
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            text.append(',');
        }
        text.append(elements.at(i));
    }
    text.append(']');
    return text;
}

std::optional<PreferenceValue> PreferenceChange::storedValue() const
{
    // Without a value the change stays a remove, even if elements are set. With both, the elements
    // win over the empty text that ofList() puts in `value`.
    if (value && listElements) {
        return PreferenceValue(QString::fromUtf8(jsonListText(*listElements)));
    }
    return value;
}

void runPartsInOrder(qsizetype count, const std::function<void(qsizetype index)>& part)
{
    for (qsizetype i = 0; i < count; ++i) {
        part(i);
    }
}

QCoro::Task<bool> PreferencesStore::replaceListElement(QString key, ListElementChange change)
{
    Q_UNUSED(key);
    Q_UNUSED(change);
    co_return false;
}

QCoro::Task<TextRead> PreferencesStore::readText(QString key, TextReader read)
{
    std::optional<PreferenceValue> stored = co_await value(std::move(key));
    if (!stored) {
        co_return TextRead{};
    }
    if (const QString* text = std::get_if<QString>(&*stored)) {
        // The temporary UTF-8 array lives until read() returns, which is why a reader must not
        // keep the view.
        if (read(text->toUtf8(), runPartsInOrder)) {
            co_return TextRead{.outcome = TextRead::Outcome::read, .value = std::nullopt};
        }
    }
    // Reached by a value of another kind and by a refused text; the reader saw only a converted
    // copy, so the value is still whole.
    co_return TextRead{.outcome = TextRead::Outcome::unread, .value = std::move(stored)};
}

QCoro::Task<TextRead> PreferencesStore::readJsonList(QString key, TextReader read, ElementsReader)
{
    co_return co_await readText(std::move(key), std::move(read));
}

QCoro::Task<bool> PreferencesStore::readJsonListHead(QString, qsizetype, ElementsReader)
{
    co_return false;
}

QCoro::Task<std::optional<QString>> PreferencesStore::getString(QString key)
{
    // The key is copied into value(), not moved, because typed() still needs it for its error
    // message.
    co_return typed<QString>(key, co_await value(key), "text");
}

QCoro::Task<std::optional<bool>> PreferencesStore::getBool(QString key)
{
    co_return typed<bool>(key, co_await value(key), "a bool");
}

QCoro::Task<std::optional<qint64>> PreferencesStore::getInt(QString key)
{
    co_return typed<qint64>(key, co_await value(key), "an integer");
}

QCoro::Task<std::optional<double>> PreferencesStore::getDouble(QString key)
{
    co_return typed<double>(key, co_await value(key), "a real number");
}

QCoro::Task<std::optional<QStringList>> PreferencesStore::getStringList(QString key)
{
    co_return typed<QStringList>(key, co_await value(key), "a list of texts");
}

QCoro::Task<void> PreferencesStore::setString(QString key, QString newValue)
{
    co_await setValue(std::move(key), PreferenceValue(std::move(newValue)));
}

QCoro::Task<void> PreferencesStore::setBool(QString key, bool newValue)
{
    co_await setValue(std::move(key), PreferenceValue(newValue));
}

QCoro::Task<void> PreferencesStore::setInt(QString key, qint64 newValue)
{
    co_await setValue(std::move(key), PreferenceValue(newValue));
}

QCoro::Task<void> PreferencesStore::setDouble(QString key, double newValue)
{
    // A whole number such as 5.0 still goes in as a double, so the alternative follows the setter
    // called and not the number.
    co_await setValue(std::move(key), PreferenceValue(newValue));
}

QCoro::Task<void> PreferencesStore::setStringList(QString key, QStringList newValue)
{
    co_await setValue(std::move(key), PreferenceValue(std::move(newValue)));
}

} // namespace platform
