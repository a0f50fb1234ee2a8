/*
 * Feeds a table of JSON texts to UpdateManifest::parse and compares each answer with an expected
 * optional. A text either yields a whole manifest, with its fields in the order version, build,
 * url, notes, or yields nullopt; one bad field refuses everything.
 */
#include <app/models/update_manifest.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Build must be a JSON number from 0 up to the int maximum and loses its fraction: 12.9 reads as
// 12, and 2147483647.5 still passes as 2147483647 while 2147483648 is refused. The url must be a
// string that is not empty. Null in an optional field counts as absent, a wrong type there refuses
// the manifest, and unknown keys are ignored.
TEST(UpdateManifest, ParseTable)
{
    const struct {
        const char* json;
        std::optional<UpdateManifest> expected;
    } cases[] = {
        {R"({"build": 42, "url": "https://h/x.dmg", "version": "2.1", "notes": "Faster"})",
         UpdateManifest{u"2.1"_s, 42, u"https://h/x.dmg"_s, u"Faster"_s}},
        {R"({"build": 12.9, "url": "https://h/x"})", UpdateManifest{QString(), 12, u"https://h/x"_s, QString()}},
        {R"({"build": 43, "url": "https://h/x", "version": null, "notes": null, "sha256": null, "minOs": "12.3"})",
         UpdateManifest{QString(), 43, u"https://h/x"_s, QString()}},
        {R"({"build": 43, "url": "https://h/x", "extra": [1, 2]})", UpdateManifest{QString(), 43, u"https://h/x"_s, {}}},
        {R"({"build": 0, "url": "https://h/x"})", UpdateManifest{QString(), 0, u"https://h/x"_s, QString()}},
        {R"({"build": 2147483647.5, "url": "https://h/x"})", UpdateManifest{{}, 2147483647, u"https://h/x"_s, {}}},
        // Invalid manifests.
        {R"({"build": "43", "url": "https://h/x"})", std::nullopt},
        {R"({"url": "https://h/x"})", std::nullopt},
        {R"({"build": 43})", std::nullopt},
        {R"({"build": 43, "url": ""})", std::nullopt},
        {R"({"build": 43, "url": 7})", std::nullopt},
        {R"({"build": 43, "url": "https://h/x", "sha256": 5})", std::nullopt},
        {R"({"build": 43, "url": "https://h/x", "minOs": true})", std::nullopt},
        {R"({"build": 43, "url": "https://h/x", "version": 2.1})", std::nullopt},
        {R"({"build": 43, "url": "https://h/x", "notes": ["a"]})", std::nullopt},
        {R"({"build": -1, "url": "https://h/x"})", std::nullopt},
        {R"({"build": 2147483648, "url": "https://h/x"})", std::nullopt},
        {R"({"build": 1e300, "url": "https://h/x"})", std::nullopt},
        {R"({"build": 1e400, "url": "https://h/x"})", std::nullopt},
        {R"([{"build": 43, "url": "https://h/x"}])", std::nullopt},
        {R"({"build": 43, "url": "https://h/x")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // QString compares a null and an empty string as equal, so the table does not tell them
        // apart.
        EXPECT_EQ(UpdateManifest::parse(QByteArrayView(c.json)), c.expected) << c.json;
    }
}
