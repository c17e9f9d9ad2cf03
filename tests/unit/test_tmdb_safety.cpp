// The content safety filter: adult flag, main keyword list (substring, any letter case),
// brand allowance, the regional word list, performer names from the settings.
#include "base/error.h"
#include "services/tmdb_service.h"
#include "support/temp_env.h"
#include "support/tmdb_test_access.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using Access = TMDBServiceTestAccess;

// Runs the filter over small JSON items and compares its verdict with the one expected. Most cases
// are table rows: each holds one item and two verdicts, one for the default call and one with the
// extra argument set to true. The performer rows depend on the blocked names that are written to
// the settings before the first test, and that environment lasts until the last one. Two further
// tests cover a wrongly typed country field and blank blocked names.
class TestTmdbSafety : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TempEnv>();
        // The value has a blank entry and a trailing comma on purpose. Split at the commas it
        // gives "Jane Doe", a space, "john roe" and an empty piece; if a blank piece counted as a
        // name, the harmless rows below would be blocked.
        m_env->setSetting("catalogue/blocked_names", "Jane Doe, ,john roe,");
    }
    void cleanupTestCase() { m_env.reset(); }

    void filter_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<bool>("safeByDefault");
        // Expected verdict when isSafe() gets true as its third argument.
        QTest::addColumn<bool>("safeWithAllowance");

        QTest::newRow("empty object") << QByteArray("{}") << true << true;
        QTest::newRow("harmless film") << QByteArray(R"({"adult":false,"title":"Wonka","overview":"Chocolate."})")
                                       << true << true;
        QTest::newRow("adult flag") << QByteArray(R"({"adult":true,"title":"Wonka","overview":"Chocolate."})") << false
                                    << false;
        // Only a real JSON true blocks; the text "true" does not.
        QTest::newRow("adult flag as text") << QByteArray(R"({"adult":"true","title":"Wonka"})") << true << true;
        // "Essex" contains "sex", and no word boundary is asked for, so even this innocent
        // sentence is blocked.
        QTest::newRow("substring inside a longer word")
            << QByteArray(R"({"title":"Coast","overview":"A walk in Essex."})") << false << false;
        QTest::newRow("keyword in name") << QByteArray(R"({"name":"NUDE Beach"})") << false << false;
        QTest::newRow("null title falls back to name")
            << QByteArray(R"({"title":null,"name":"Hentai Club"})") << false << false;
        QTest::newRow("keyword in original title")
            << QByteArray(R"({"title":"Bunny","original_title":"PlayBoy"})") << false << false;
        QTest::newRow("keyword in original name")
            << QByteArray(R"({"name":"Show","original_name":"xXx"})") << false << false;
        QTest::newRow("two-word keyword") << QByteArray(R"({"overview":"An Adult Film star."})") << false << false;
        QTest::newRow("brand word") << QByteArray(R"({"title":"VivaMax Originals"})") << false << true;
        QTest::newRow("brand word spelled apart") << QByteArray(R"({"overview":"Only on VIVA-MAX."})") << false << true;
        // The allowance lifts the brand word alone: "Sensual" still blocks the item in both
        // columns.
        QTest::newRow("brand word with another keyword")
            << QByteArray(R"({"title":"Viva Max Sensual"})") << false << false;
        QTest::newRow("daring is always blocked") << QByteArray(R"({"title":"DARING Hearts"})") << false << false;
        QTest::newRow("last entry of the list") << QByteArray(R"({"overview":"a sexy drama"})") << false << false;
        QTest::newRow("performer name from settings")
            << QByteArray(R"({"overview":"Starring JANE DOE."})") << false << false;
        QTest::newRow("second performer name") << QByteArray(R"({"title":"John Roe Returns"})") << false << false;
        // The word blocks only together with a regional mark: "Temptation" is refused here for the
        // language "tl", but passes in the "not regional" row with the country US. The allowance
        // lifts this list as well.
        QTest::newRow("regional by language")
            << QByteArray(R"({"original_language":"tl","overview":"Temptation Island"})") << false << true;
        // PH stands second, so the whole country list has to be searched, not just its first
        // entry.
        QTest::newRow("regional by country")
            << QByteArray(R"({"origin_country":["KR","PH"],"name":"Forbidden"})") << false << true;
        QTest::newRow("not regional") << QByteArray(R"({"origin_country":["US"],"title":"Temptation"})") << true
                                      << true;
        // Unlike the main keywords, the regional words are not looked for in the original title.
        QTest::newRow("regional, word only in original title")
            << QByteArray(R"({"original_language":"tl","title":"Love","original_title":"Affair"})") << true << true;
        QTest::newRow("regional, harmless")
            << QByteArray(R"({"original_language":"tl","title":"Heneral Luna"})") << true << true;
        QTest::newRow("cached form, keyword")
            << QByteArray(R"({"id":1,"title":"T","overview":"porn","media_type":"movie"})") << false << false;
        // This form carries neither language nor country, so the regional list cannot apply to it.
        QTest::newRow("cached form, regional word is harmless")
            << QByteArray(R"({"id":1,"title":"Desire","overview":"","media_type":"tv","web_url":null})") << true
            << true;
        QTest::newRow("number as title") << QByteArray(R"({"title":12345})") << true << true;
        QTest::newRow("list as overview is read as text") << QByteArray(R"({"overview":["Nude"]})") << false << false;
        QTest::newRow("not an object") << QByteArray("[1]") << true << true;
    }

    void filter()
    {
        QFETCH(QByteArray, item);
        const QJsonDocument doc = QJsonDocument::fromJson(item);
        // A row that starts with a list hands over its first element: "[1]" becomes the bare
        // number 1, which tests a value that is no object.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array().first()) : QJsonValue(doc.object());
        TMDBService service;
        QTEST(Access::isSafe(service, value), "safeByDefault");
        QTEST(Access::isSafe(service, value, true), "safeWithAllowance");
    }

    void originCountryMustBeAList()
    {
        TMDBService service;
        const QJsonObject item = QJsonDocument::fromJson(R"({"title":"x","origin_country":"PH"})").object();
        try {
            Access::isSafe(service, item);
            // Reached only when isSafe() returned without throwing.
            QFAIL("a text origin_country should fail the check");
        } catch (const FormatError& e) {
            QCOMPARE(e.text(), QStringLiteral("FormatException: \"origin_country\" must be a list, got text"));
        }
        // null counts as missing
        const QByteArray nullCountry = R"({"origin_country":null})";
        QVERIFY(Access::isSafe(service, QJsonDocument::fromJson(nullCountry).object()));
    }

    void emptyBlockedNameBlocksNothing()
    {
        const QJsonObject item = QJsonDocument::fromJson(R"({"title":"Wonka","overview":"Chocolate."})").object();
        TMDBService service;
        // Replaces the parsed names directly, so blank entries reach the filter itself. Every text
        // contains the empty string, so an empty name that was not skipped would block every item.
        Access::state(service).settings.blockedNames = {QString(), QStringLiteral("  "), QStringLiteral("jane doe")};
        QVERIFY(Access::isSafe(service, item));
        // A blank entry must be skipped without ending the search: "wonka" comes after it and
        // still has to match "Wonka".
        Access::state(service).settings.blockedNames = {QString(), QStringLiteral("wonka")};
        QVERIFY(!Access::isSafe(service, item));
    }

private:
    std::unique_ptr<TempEnv> m_env;
};

QTEST_GUILESS_MAIN(TestTmdbSafety)
#include "test_tmdb_safety.moc"
