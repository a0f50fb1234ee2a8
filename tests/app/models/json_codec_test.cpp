/*
 * Checks the two steps that let a long JSON list be decoded piece by piece. A slicer first finds
 * where each object of the list begins and ends, and gives up on any text it can't split with
 * certainty. The list reader then decodes the elements in parts through a runner supplied by the
 * caller. Whatever the text and the order of the parts, the outcome has to match that of the
 * reader that takes the whole text at once, error wording included.
 */
#include <app/models/json_codec.h>
#include <app/models/json_list_slices.h>
#include <app/models/play.h>

#include <tests/support/doubles/fake_clock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

struct SliceCase {
    const char* name;
    QByteArray text;
    std::optional<QList<QByteArray>> elements; // nothing: left to a whole-text parser
};

TEST(JsonListSlices, FindsTheObjectsOfAPlainListAndRefusesEverythingElse)
{
    // The list and the object add two levels around the kMaxDepth inner brackets, so the text is
    // well formed but nested past the limit.
    const QByteArray deep = QByteArray("[{\"a\":") + QByteArray(JsonListSlices::kMaxDepth, '[') +
                            QByteArray(JsonListSlices::kMaxDepth, ']') + "}]";
    // Refusing is the cautious answer: it costs speed, not data, because the whole text is then
    // parsed in the ordinary way. Slices keep the exact bytes of each element, inner spaces
    // included, as "{ }" shows. The string cases hold brackets and an escaped quote that must not
    // count as structure, and in "\\" the backslash is itself escaped, so the next quote does end
    // the string.
    const QList<SliceCase> cases{
        {"empty list", " \t[ \r\n] \n", QList<QByteArray>{}},
        {"objects", R"([{"a":1},{"b":[2,{"c":3}]}])", QList<QByteArray>{R"({"a":1})", R"({"b":[2,{"c":3}]})"}},
        {"spaces between", "[ {} ,\n{ }\t]", QList<QByteArray>{"{}", "{ }"}},
        {"brackets and quotes inside strings", R"([{"n":"},{\"]"},{"m":"\\"}])",
         QList<QByteArray>{R"({"n":"},{\"]"})", R"({"m":"\\"})"}},
        {"mismatched brackets", "[{\"a\":]},{}]", std::nullopt},
        {"empty text", "", std::nullopt},
        {"not a list", R"({"a":1})", std::nullopt},
        {"byte-order mark", "\xEF\xBB\xBF[{}]", std::nullopt},
        {"element not an object", R"([{},1])", std::nullopt},
        {"trailing comma", "[{},]", std::nullopt},
        {"missing comma", "[{} {}]", std::nullopt},
        {"unclosed list", "[{}", std::nullopt},
        {"unclosed object", R"([{"a":{}])", std::nullopt},
        {"unclosed string", R"([{"a":"}])", std::nullopt},
        {"text after the list", "[{}] x", std::nullopt},
        {"other space", "[{}]\f", std::nullopt},
        {"too deep", deep, std::nullopt},
    };
    for (const SliceCase& c : cases) {
        // The slices are views into the case's text and own nothing, so that text has to outlive
        // them.
        const std::optional<QList<QByteArrayView>> found = JsonListSlices::split(c.text);
        // Stops the test on a mismatch, since the comparison below dereferences the expected list
        // whenever slices were found.
        ASSERT_EQ(found.has_value(), c.elements.has_value()) << c.name;
        if (found) {
            QList<QByteArray> texts;
            for (const QByteArrayView element : *found) {
                texts.append(element.toByteArray());
            }
            EXPECT_EQ(texts, *c.elements) << c.name;
        }
    }
}

// The value read (as its JSON text) or the error.
QString outcomeOf(const JsonReadResult<QList<Play>>& read)
{
    // Folding value and error into one text lets a single comparison cover both, and the prefix
    // keeps an error from passing for a value.
    return read.ok() ? QString::fromUtf8(encodeJsonList(read.value())) : u"error: "_s + read.error();
}

// Each name contains a closing brace, a comma, an opening brace and an escaped quote, so a slicer
// that ignored strings would cut the play in the middle. The numbered ids let a test damage one
// chosen element.
QByteArray playsText(int count, const QByteArray& separator = ",")
{
    QByteArray text = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += separator;
        }
        text += R"({"id":"p)" + QByteArray::number(i) + R"(","name":"Play },{\" )" + QByteArray::number(i) +
                R"(","players":[{"id":"a","positionX":0.5,"positionY":0.25,"color":4279793874,"label":"QB"}],)"
                R"("tags":[{"name":"Red","color":"red"}]})";
    }
    return text + "]";
}

QByteArray withElement(QByteArray text, const QByteArray& from, const QByteArray& to)
{
    // The text is taken by value, so the caller's copy stays intact for the next case. The
    // replacement hits each match, so the searched text must occur only once, as an id does.
    return text.replace(from, to);
}

struct InPartsCase {
    const char* name;
    QByteArray text;
};

TEST(JsonCodec, ReadingInPartsGivesTheWholeReadersValueOrError)
{
    platform::FakeClock clock;
    const QByteArray many = playsText(40);
    // The faults sit at different depths: some break the list itself, others lie inside one
    // element near the middle or the end. In the second kind the list can be sliced, and the fault
    // shows only when that element is read.
    const QList<InPartsCase> cases{
        {"many plays", many},
        {"spaced plays", playsText(40, " ,\n ")},
        {"one play", playsText(1)},
        {"no plays", "[ ]"},
        {"element that does not read", withElement(many, R"("id":"p37")", R"("id":37)")},
        {"element that is not JSON", withElement(many, R"("id":"p21",)", R"("id":"p21",,)")},
        {"element that is not an object", withElement(many, R"({"id":"p39")", R"(7,{"id":"p39")")},
        {"trailing comma", many.chopped(1) + ",]"},
        {"not a list", "{}"},
        {"not JSON", "[{\"id\":\"p1\"}"},
        {"byte-order mark", "\xEF\xBB\xBF" + playsText(3)},
    };
    for (const InPartsCase& c : cases) {
        // Running the last part first shows that neither the order of the plays nor the reported
        // error depends on which part finishes first. The runner must call each part before it
        // returns, as this one does.
        const auto backwards = [](qsizetype count, const std::function<void(qsizetype)>& part) {
            for (qsizetype i = count - 1; i >= 0; --i) {
                part(i);
            }
        };
        EXPECT_EQ(outcomeOf(decodeJsonListInParts<Play>(c.text, clock, backwards)),
                  outcomeOf(decodeJsonList<Play>(c.text, clock)))
            << c.name;
    }
    // The long list is read in parts, each once.
    QList<qsizetype> order;
    decodeJsonListInParts<Play>(many, clock, [&order](qsizetype count, const std::function<void(qsizetype)>& part) {
        for (qsizetype i = 0; i < count; ++i) {
            order.append(i);
            part(i);
        }
    });
    // This is the division rounded up, so a last part that is not full still counts. With 16
    // elements per part, for example, it would be (40 + 15) / 16 = 3.
    EXPECT_EQ(order.size(), (40 + kJsonElementsPerPart - 1) / kJsonElementsPerPart);
}

} // namespace
