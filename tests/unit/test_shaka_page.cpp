// Filling in the DASH player page: each value becomes one inert string literal of the page's
// script, the placeholders are replaced in one pass, and the bundled page and library fit
// together. The literals are also read back by a real JavaScript engine (QJSEngine).

#include "base/error.h"
#include "engine/shaka_page.h"

#include <QFile>
#include <QJSEngine>
#include <QTest>

namespace {

// What a script would see: the literal evaluated by a JavaScript engine.
QString evaluated(const QString& literal)
{
    // A new engine for each call, so nothing one literal defines can affect the next.
    QJSEngine js;
    // The parentheses demand exactly one expression. Text that broke out of its quotes, such as
    // "a"; alert(1), is then a syntax error instead of a script that runs.
    const QJSValue v = js.evaluate(QStringLiteral("(") + literal + QStringLiteral(")"));
    // An error comes back as ordinary text, so the caller's comparison fails and prints what the
    // engine said.
    return v.isError() ? QStringLiteral("<error: %1>").arg(v.toString()) : v.toString();
}

// The library has a script element of its own, ahead of the values, as in the bundled page. The
// tests of library placement and refusal fill this page.
const QString kPage = QStringLiteral(
    "<script>__SHAKA_LIBRARY__</script><script>var s = __SOURCE__; var l = __LICENSE__;</script>");

} // namespace

// Qt Test runs the private slots in order and calls each test once for every row of the slot with
// the same name plus _data. Rows share nothing, so one can be added or removed alone.
class TestShakaPage : public QObject {
    Q_OBJECT
private slots:
    void literalsAreInert_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain address") << QStringLiteral("https://cdn.example/live/manifest.mpd?token=a&b=c");
        QTest::newRow("double quote") << QStringLiteral("https://x/\"; alert(1); \"");
        // The value ends in a backslash. Left single, it would escape the literal's closing quote
        // and the string would run on into the page's script.
        QTest::newRow("backslash") << QStringLiteral("C:\\path\\\"x\\");
        QTest::newRow("script end") << QStringLiteral("</script><script>alert(1)</script>");
        QTest::newRow("script end, mixed case") << QStringLiteral("</ScRiPt >");
        QTest::newRow("comment open") << QStringLiteral("<!-- <script>");
        // JavaScript counts U+2028 and U+2029 as line terminators, and older engines reject them
        // raw inside a string literal.
        QTest::newRow("line separators") << QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029);
        QTest::newRow("control characters") << QStringLiteral("tab\tnew\nline\r\x01");
        // The last character lies outside the 16-bit range, so QString holds it as two code units,
        // and both must survive the round trip.
        QTest::newRow("non-ASCII") << QStringLiteral("Kanal \u00e9\u00e8 \U0001F4FA");
        QTest::newRow("empty") << QString();
        QTest::newRow("placeholder text") << QStringLiteral("__LICENSE__ __SOURCE__");
    }
    void literalsAreInert()
    {
        QFETCH(QString, value);
        const QString literal = ShakaPage::scriptStringLiteral(value);
        // A lone quote character would pass this check for the empty value; the evaluation at the
        // end is what catches that.
        QVERIFY(literal.startsWith(u'"') && literal.endsWith(u'"'));
        // nothing in it can end the script element, open a comment, or break a script line
        for (const QChar c :
             {QChar(u'<'), QChar(u'>'), QChar(u'&'), QChar(0x2028), QChar(0x2029), QChar(u'\n'), QChar(u'\r')})
            QVERIFY2(!literal.contains(c), qPrintable(literal));
        // one string literal: the quotes inside are escaped
        for (qsizetype i = 1; i + 1 < literal.size(); ++i)
            if (literal[i] == u'"') {
                // Counts the unbroken run of backslashes just before the quote, stopping at the
                // opening quote. In an even run they escape one another and the quote would end
                // the literal; an odd run leaves one for the quote. The value \" is written \\\",
                // a run of three.
                qsizetype slashes = 0;
                for (qsizetype j = i - 1; j > 0 && literal[j] == u'\\'; --j)
                    ++slashes;
                QVERIFY2(slashes % 2 == 1, qPrintable(literal));
            }
        // The checks above would also accept a literal that dropped characters; reading it back
        // proves that the value is unchanged.
        QCOMPARE(evaluated(literal), value);
    }

    void escapesAsWritten()
    {
        // Compares the exact spelling, with four upper-case hex digits, where the round trip would
        // accept any equivalent escape.
        QCOMPARE(ShakaPage::scriptStringLiteral(QStringLiteral("</script>")),
                 QStringLiteral("\"\\u003C/script\\u003E\""));
        QCOMPARE(ShakaPage::scriptStringLiteral(QStringLiteral("a&b")), QStringLiteral("\"a\\u0026b\""));
        QCOMPARE(ShakaPage::scriptStringLiteral(QString(QChar(0x2028))), QStringLiteral("\"\\u2028\""));
        QCOMPARE(ShakaPage::scriptStringLiteral(QStringLiteral("q\"b\\")), QStringLiteral("\"q\\\"b\\\\\""));
    }

    void fill_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("source");
        // Qt Test matches column types exactly, so each row spells out std::optional<QString>
        // instead of passing a plain QString.
        QTest::addColumn<std::optional<QString>>("license");
        QTest::addColumn<QString>("expected");
        // The brackets and the bar are plain page text, so a stray or missing quote at either end
        // of a literal shows up.
        const QString two = QStringLiteral("[__SOURCE__|__LICENSE__]");
        QTest::newRow("both") << two << QStringLiteral("http://a/m.mpd")
                              << std::optional<QString>(QStringLiteral("k:v"))
                              << QStringLiteral("[\"http://a/m.mpd\"|\"k:v\"]");
        QTest::newRow("absent key is the empty text")
            << two << QStringLiteral("u") << std::optional<QString>() << QStringLiteral("[\"u\"|\"\"]");
        QTest::newRow("empty key") << two << QStringLiteral("u") << std::optional<QString>(QString())
                                   << QStringLiteral("[\"u\"|\"\"]");
        // the address is taken as it is, even where it holds the other placeholder
        QTest::newRow("address holding __LICENSE__")
            << two << QStringLiteral("http://a/__LICENSE__/m.mpd") << std::optional<QString>(QStringLiteral("k"))
            << QStringLiteral("[\"http://a/__LICENSE__/m.mpd\"|\"k\"]");
        QTest::newRow("key holding __SOURCE__")
            << two << QStringLiteral("u") << std::optional<QString>(QStringLiteral("__SOURCE__"))
            << QStringLiteral("[\"u\"|\"__SOURCE__\"]");
        QTest::newRow("address holding the library placeholder")
            << QStringLiteral("__SOURCE__") << QStringLiteral("__SHAKA_LIBRARY__") << std::optional<QString>()
            << QStringLiteral("\"__SHAKA_LIBRARY__\"");
        // The two adjoining __LICENSE__ share a run of four underscores: the first match takes two
        // and must leave two for the next.
        QTest::newRow("several occurrences")
            << QStringLiteral("__SOURCE__ __SOURCE__ __LICENSE____LICENSE__ __SOURCE__") << QStringLiteral("s")
            << std::optional<QString>(QStringLiteral("l")) << QStringLiteral("\"s\" \"s\" \"l\"\"l\" \"s\"");
        // The match starts at the second underscore, so one stays on each side of the literal. The
        // unfinished __SOURCE at the end is plain text.
        QTest::newRow("underscores around") << QStringLiteral("___SOURCE___ _ __ __SOURCE") << QStringLiteral("s")
                                            << std::optional<QString>() << QStringLiteral("_\"s\"_ _ __ __SOURCE");
        QTest::newRow("no placeholders") << QStringLiteral("<p>nothing</p>") << QStringLiteral("s")
                                         << std::optional<QString>() << QStringLiteral("<p>nothing</p>");
        QTest::newRow("hostile address")
            << QStringLiteral("<script>var s = __SOURCE__;</script>") << QStringLiteral("\"</script><script>alert(1)//")
            << std::optional<QString>()
            << QStringLiteral("<script>var s = \"\\\"\\u003C/script\\u003E\\u003Cscript\\u003Ealert(1)//\";</script>");
    }
    void fill()
    {
        QFETCH(QString, page);
        QFETCH(QString, source);
        QFETCH(std::optional<QString>, license);
        QFETCH(QString, expected);
        // None of the pages holds the library placeholder, so LIB must not turn up in any result.
        QCOMPARE(ShakaPage::fill(page, source, license, QStringLiteral("LIB")), expected);
    }

    // The page is given the keys in the one form its script reads, whatever form the
    // playlist wrote them in; a key with no valid pair goes as it is (the page refuses it).
    void keysInTheirNormalForm_data()
    {
        QTest::addColumn<std::optional<QString>>("license");
        QTest::addColumn<QString>("pageKey");
        const QString a = QStringLiteral("00112233445566778899aabbccddeeff:ffeeddccbbaa99887766554433221100");
        const QString b = QStringLiteral("0123456789abcdef0123456789abcdef:fedcba9876543210fedcba9876543210");
        const auto key = [](const char* text) { return std::optional<QString>(QString::fromLatin1(text)); };
        QTest::newRow("hex") << std::optional<QString>(a) << a;
        QTest::newRow("hex in upper case, UUID form")
            << key("00112233-4455-6677-8899-AABBCCDDEEFF:FFEEDDCCBBAA99887766554433221100") << a;
        // Sixteen bytes make 22 base64 characters, plus two of padding. The first half leaves the
        // padding out and the second keeps it; both are accepted.
        QTest::newRow("base64url") << key("ABEiM0RVZneImaq7zN3u_w:_-7dzLuqmYh3ZlVEMyIRAA==") << a;
        // Each half of a pair is converted by itself, so one pair can mix base64url and hex. The
        // result is joined by a bare comma, whatever separated the pairs before.
        QTest::newRow("semicolons and spaces, mixed forms")
            << key(" ABEiM0RVZneImaq7zN3u_w:ffeeddccbbaa99887766554433221100 ;\n"
                   "0123456789abcdef0123456789abcdef:_ty6mHZUMhD-3LqYdlQyEA ")
            << a + u',' + b;
        // Comma and semicolon both separate here. Dropped pairs leave no empty entry or spare
        // comma behind.
        QTest::newRow("malformed pairs skipped")
            << key("junk:pair, ABEiM0RVZneImaq7zN3u_w:_-7dzLuqmYh3ZlVEMyIRAA;x") << a;
        QTest::newRow("no valid pair") << key("not-a-key") << QStringLiteral("not-a-key");
        QTest::newRow("no key") << std::optional<QString>() << QString();
        QTest::newRow("empty key") << key("") << QString();
    }
    void keysInTheirNormalForm()
    {
        QFETCH(std::optional<QString>, license);
        QFETCH(QString, pageKey);
        QCOMPARE(ShakaPage::pageKey(license), pageKey);
        // fill gets the key as the playlist wrote it, which shows that it normalises the key
        // itself before quoting it.
        QCOMPARE(ShakaPage::fill(QStringLiteral("__LICENSE__"), QStringLiteral("u"), license, QString()),
                 ShakaPage::scriptStringLiteral(pageKey));
    }

    void libraryPlacedAsItIs()
    {
        // The operators must stay unescaped, since this is code and not a value. Were its
        // placeholder filled, the text would read {v: ""s""} and no longer parse.
        const QString library = QStringLiteral("var shaka = {v: \"__SOURCE__\"}; if (a < b && c > d) {}");
        const QString filled = ShakaPage::fill(kPage, QStringLiteral("s"), QStringLiteral("k"), library);
        // the library's own text is not looked at for placeholders
        QCOMPARE(filled, QStringLiteral("<script>") + library
                             + QStringLiteral("</script><script>var s = \"s\"; var l = \"k\";</script>"));
    }

    void libraryThatWouldEndTheElementRefused_data()
    {
        QTest::addColumn<QString>("library");
        QTest::newRow("script end") << QStringLiteral("x = '</script>';");
        // No > follows, so the start of the closing tag is enough for refusal, in either letter
        // case.
        QTest::newRow("script end, upper case") << QStringLiteral("x = '</SCRIPT';");
        // After <!-- an HTML parser can treat a later <script as nested, and the next </script>
        // then no longer ends the element.
        QTest::newRow("comment open") << QStringLiteral("x = '<!--';");
    }
    void libraryThatWouldEndTheElementRefused()
    {
        QFETCH(QString, library);
        QVERIFY(!ShakaPage::canInline(library));
        // fill makes the check itself, so a caller that never asked canInline still gets an
        // exception and no page.
        QVERIFY_THROWS_EXCEPTION(Exception, ShakaPage::fill(kPage, QStringLiteral("s"), std::nullopt, library));
    }

    // The page and library the application bundles fit together: each placeholder stands
    // where a whole literal goes, and the library can sit in the page.
    void bundledPageAndLibrary()
    {
        QFile page(QStringLiteral(VELDO_SOURCE_DIR "/app/web_player/assets/shaka_player.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        // fill replaces every occurrence, so a second mention, even in a comment of the page,
        // would receive the value too.
        QCOMPARE(text.count(QStringLiteral("__SOURCE__")), 1);
        QCOMPARE(text.count(QStringLiteral("__LICENSE__")), 1);
        QCOMPARE(text.count(QStringLiteral("__SHAKA_LIBRARY__")), 1);
        // No quotes stand around the placeholder, because the literal brings its own.
        QVERIFY(text.contains(QStringLiteral("var source = __SOURCE__;")));
        QVERIFY(text.contains(QStringLiteral("var license = __LICENSE__;")));
        QVERIFY(text.contains(QStringLiteral("<script>__SHAKA_LIBRARY__</script>")));

        // Read from the installed node package; without it the test fails, it is not skipped.
        QFile library(QStringLiteral(VELDO_SOURCE_DIR "/node_modules/shaka-player/dist/shaka-player.compiled.js"));
        QVERIFY(library.open(QIODevice::ReadOnly));
        const QString lib = QString::fromUtf8(library.readAll());
        QVERIFY(ShakaPage::canInline(lib));
        const QString filled = ShakaPage::fill(text, QStringLiteral("http://h/__LICENSE__.mpd"), std::nullopt, lib);
        // The filled text includes the library, so this also requires that the library never
        // contains __SOURCE__. The same check for __LICENSE__ is impossible, as the address holds
        // it.
        QVERIFY(!filled.contains(QStringLiteral("__SOURCE__")));
        QVERIFY(filled.contains(QStringLiteral("var source = \"http://h/__LICENSE__.mpd\";")));
        QVERIFY(filled.contains(QStringLiteral("var license = \"\";")));
        // the data: address it is handed over as stays under the web engine's 2 MB
        QVERIFY((filled.toUtf8().size() + 2) / 3 * 4 < 2 * 1024 * 1024);
    }
};

// Provides the core application that QJSEngine needs, without requiring a display.
QTEST_GUILESS_MAIN(TestShakaPage)
#include "test_shaka_page.moc"
