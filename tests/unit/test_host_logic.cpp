// The host program's platform logic: the command-line split, the DPI scaling of the main
// window, the title-bar theme decision, the order and guarding of the native plug-in
// registrations, and the exit codes. Plain C++ (no Qt): the same program is built for
// Windows, where every command line is also split by the system's own
// CommandLineToArgvW and the two results must agree.
#include "host/command_line.h"
#include "host/host_logic.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace {

// Both counters are changed in check alone and read at the end of main, where failed also decides
// the exit status. They are plain ints, which is enough while the tests run one after another on
// one thread.
int passed = 0;
int failed = 0;

// A failed check is counted and printed but does not stop the test, so one run reports every
// mismatch. Callers build the message before the call, so its cost is paid on a pass too.
void check(bool ok, const std::string& what)
{
    if (ok) {
        ++passed;
        return;
    }
    ++failed;
    // The text goes through %s because messages can hold percent signs themselves, such as the
    // case name "150 %"; used as the format string they would be read as conversions.
    std::printf("FAIL: %s\n", what.c_str());
}

// A word list as one readable line: each word in brackets, control and non-ASCII bytes
// as \xNN.
std::string show(const std::vector<std::string>& words)
{
    std::string out;
    for (const std::string& word : words) {
        out += '[';
        // The bytes are taken as unsigned char. Where plain char is signed, 0xC3 would be negative
        // and print as FFFFFFC3 instead of C3.
        for (const unsigned char c : word) {
            if (c < 0x20 || c >= 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += ']';
    }
    // An empty list reads "(none)" while a list holding one empty word reads "[]", so the two can
    // be told apart in a failure message.
    return out.empty() ? "(none)" : out;
}

struct CommandLineCase {
    const char* name;
    // The whole command line as UTF-16, program name included. A line with a NUL inside needs the
    // constructor that takes a length, since a bare literal would be cut at that NUL.
    std::u16string line;
    // The expected words after the program name, in UTF-8. In the non-ASCII case the "e" stands in
    // a literal of its own, because a hex escape takes every hex digit that follows and \x9F would
    // swallow it.
    std::vector<std::string> words;
};

const std::vector<CommandLineCase>& commandLineCases()
{
    // Before a quote, each pair of backslashes gives one backslash, and an odd one left over makes
    // the quote literal: a\\\"b becomes a\"b, while in a\\"b c" the quote is real and the word is
    // a\b c. Inside quotes a doubled quote gives one literal quote and ends the quoted part, so
    // "a""b c" splits into a"b and c. A word with an unpaired surrogate is expected to be empty as
    // a whole, not merely to lose the bad unit.
    static const std::vector<CommandLineCase> cases = {
        // the program name and where the first word starts
        {"empty line", u"", {}},
        {"program only", u"VELDO+.exe", {}},
        {"plain words", u"VELDO+.exe one two three", {"one", "two", "three"}},
        {"quoted program name with spaces", u"\"C:\\Program Files\\VELDO+\\VELDO+.exe\" --flag", {"--flag"}},
        {"a word may follow the program name's closing quote at once", u"\"C:\\x y\\p.exe\"next arg", {"next", "arg"}},
        {"backslashes and quotes in an unquoted program name are its own", u"C:\\a\\\"b c\" d", {"c d"}},
        {"unquoted program name ends at a tab", u"prog\tone\ttwo", {"one", "two"}},
        {"backslashes mean nothing in a quoted program name", u"\"C:\\spaced dir\\\"one two", {"one", "two"}},
        {"quotes mean nothing in an unquoted program name", u"exe\"file\"path one", {"one"}},
        {"a quote right after a quoted program name opens the first word", u"\"p\"\" one ", {" one "}},
        {"quoted program name without its closing quote takes the line", u"\"C:\\p.exe one two", {}},
        {"leading spaces make an empty program name", u"   one two", {"one", "two"}},
        // separators
        {"runs of spaces and tabs separate", u"p  one \t\t two", {"one", "two"}},
        {"trailing spaces and tabs are dropped", u"p one \t ", {"one"}},
        {"only space and tab separate", u"p a\nb\rc\vd", {"a\nb\rc\vd"}},
        // quotes
        {"quoted word keeps its spaces", u"p \"a b\" c", {"a b", "c"}},
        {"quoted parts inside a word", u"p a\"b c\"d", {"ab cd"}},
        {"empty quoted word", u"p \"\"", {""}},
        {"empty quoted words between words", u"p a \"\" \"\" b", {"a", "", "", "b"}},
        {"quoted word without its closing quote", u"p \"a b", {"a b"}},
        {"doubled quote inside quotes", u"p \"a\"\"b\"", {"a\"b"}},
        {"doubled quote inside quotes ends the quoted part", u"p \"a\"\"b c\"", {"a\"b", "c"}},
        {"three quotes outside quotes give one", u"p \"\"\"a\"", {"\"a"}},
        {"four quotes outside quotes give one and stay quoted", u"p \"\"\"\" a", {"\" a"}},
        {"three quotes inside a word give one", u"p three\"\"\"quotes next", {"three\"quotes", "next"}},
        // backslashes
        {"backslashes not before a quote are kept", u"p a\\\\b c\\", {"a\\\\b", "c\\"}},
        {"one backslash escapes a quote", u"p a\\\"b", {"a\"b"}},
        {"three backslashes: one backslash and a quote", u"p a\\\\\\\"b", {"a\\\"b"}},
        {"two backslashes: one backslash, then a real quote", u"p a\\\\\"b c\"", {"a\\b c"}},
        {"escaped quote inside quotes", u"p \"a\\\" b\"", {"a\" b"}},
        {"trailing backslash", u"p C:\\dir\\", {"C:\\dir\\"}},
        {"trailing backslash before a closing quote escapes it", u"p \"C:\\dir\\\" x", {"C:\\dir\" x"}},
        {"doubled trailing backslash before a closing quote", u"p \"C:\\dir\\\\\" x", {"C:\\dir\\", "x"}},
        {"backslashes at the very end inside quotes", u"p \"a\\\\", {"a\\\\"}},
        // text
        {"non-ASCII words",
         u"p gr\u00FC\u00DFe \u65E5\u672C \U0001F600",
         {"gr\xC3\xBC\xC3\x9F"
          "e",
          "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80"}},
        {"unpaired surrogates make empty words",
         u"p ok a\xD800 \xDC00z \xD800\xD800\xDC00 ok2",
         {"ok", "", "", "", "ok2"}},
        {"the line ends at its first NUL", std::u16string(u"p a\0b c", 7), {"a"}},
    };
    return cases;
}

#ifdef _WIN32
// The words the system's own splitter finds after the program name.
std::vector<std::string> systemWords(const std::u16string& line)
{
    // Copies unit by unit. wchar_t is 16 bits on Windows, so surrogates, paired or not, arrive
    // unchanged.
    const std::wstring wide(line.begin(), line.end());
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(wide.c_str(), &count);
    std::vector<std::string> words;
    // The failure is returned as a word, not as an empty list, which would pass unnoticed in the
    // cases that expect no words.
    if (!argv)
        return {"(CommandLineToArgvW failed)"};
    // Starts at 1 because argv[0] is the program name, which the expected lists leave out.
    for (int i = 1; i < count; ++i) {
        const int length = static_cast<int>(wcslen(argv[i]));
        std::string word;
        // A zero length is an error to WideCharToMultiByte, so an empty argument skips the
        // conversion and stays an empty word.
        if (length > 0) {
            // The first call only measures. With WC_ERR_INVALID_CHARS it returns 0 for an unpaired
            // surrogate, which leaves the word empty as the case table expects. Passing the length
            // without the terminator keeps a NUL out of the result.
            const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], length, nullptr, 0, nullptr,
                                                 nullptr);
            if (size > 0) {
                word.resize(static_cast<std::size_t>(size));
                WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], length, word.data(), size, nullptr,
                                    nullptr);
            }
        }
        // Empty words are added too; dropping them would shift the later ones and break the
        // comparison.
        words.push_back(word);
    }
    // The pointer array and the strings share one block, so this single call frees everything, and
    // it has to come after the last word is copied.
    LocalFree(argv);
    return words;
}
#endif

void testCommandLine()
{
    for (const CommandLineCase& c : commandLineCases()) {
        const std::vector<std::string> words = host::splitCommandLine(c.line);
        check(words == c.words,
              std::string("command line, ") + c.name + ": got " + show(words) + ", expected " + show(c.words));
#ifdef _WIN32
        // The system function takes a NUL-terminated string, so for a line with a NUL inside, the
        // comparison would test the cut made by c_str() and not the splitter.
        if (c.line.find(u'\0') == std::u16string::npos) {
            const std::vector<std::string> system = systemWords(c.line);
            check(words == system, std::string("command line, ") + c.name + ": got " + show(words)
                                       + ", CommandLineToArgvW gives " + show(system));
        }
#endif
    }
}

void testDpiScaling()
{
    struct Case {
        const char* name;
        host::WindowRect logical;
        unsigned dpi;
        host::WindowRect pixels;
    };
    // At 960 DPI the factor is 10, so both most and -most leave the range of int. The expected
    // lower end is min(), one below -most, so a clamp that merely negates the upper limit fails.
    const int most = std::numeric_limits<int>::max();
    const Case cases[] = {
        {"100 %", host::mainWindowRect, 96, {10, 10, 1280, 720}},
        {"150 %", host::mainWindowRect, 144, {15, 15, 1920, 1080}},
        {"125 % cuts 12.5 to 12", host::mainWindowRect, 120, {12, 12, 1600, 900}},
        {"175 % cuts 17.5 to 17", host::mainWindowRect, 168, {17, 17, 2240, 1260}},
        {"200 %", host::mainWindowRect, 192, {20, 20, 2560, 1440}},
        {"odd DPI cuts every value", host::mainWindowRect, 100, {10, 10, 1333, 750}},
        {"exact where floating point falls short", {432, 0, 432, 864}, 110, {495, 0, 495, 990}},
        {"negative origin cuts towards zero", {-10, -11, 1280, 720}, 120, {-12, -13, 1600, 900}},
        {"unknown DPI counts as 96", host::mainWindowRect, 0, {10, 10, 1280, 720}},
        {"held at the ends of int", {most, -most, 1, 0}, 960, {most, std::numeric_limits<int>::min(), 10, 0}},
    };
    for (const Case& c : cases) {
        const host::WindowRect r = host::scaleToDpi(c.logical, c.dpi);
        char text[200];
        std::snprintf(text, sizeof text, "DPI scaling, %s: got (%d, %d) %d x %d, expected (%d, %d) %d x %d", c.name,
                      r.x, r.y, r.width, r.height, c.pixels.x, c.pixels.y, c.pixels.width, c.pixels.height);
        check(r == c.pixels, text);
    }
}

// An auto-hidden bar costs one pixel on its edge. On the left or top the origin moves as well, so
// the opposite edge stays put: hidden on the left, x goes from 1920 to 1921 and the width from
// 2560 to 2559, and the right edge remains at 4480.
void testMaximizedArea()
{
    struct Case {
        const char* name;
        host::WindowRect workArea;
        // The flags are given in the order left, top, right, bottom.
        host::ScreenEdges autoHide;
        host::WindowRect area;
    };
    // The origin is not zero on purpose of the arithmetic: a result that loses the monitor's x
    // shows up here, whereas at 0 it would pass.
    const host::WindowRect monitor{1920, 0, 2560, 1440}; // the second display, right of the first
    // In the case with a docked bar the work area starts at 48, away from the monitor's top, so
    // the hidden top bar costs nothing. Its bottom, 48 + 1392 = 1440, meets the monitor's edge, so
    // the height drops to 1391.
    const Case cases[] = {
        {"taskbar at the bottom", {1920, 0, 2560, 1392}, {}, {1920, 0, 2560, 1392}},
        {"taskbar on the left", {1982, 0, 2498, 1440}, {}, {1982, 0, 2498, 1440}},
        {"auto-hidden at the bottom", monitor, {false, false, false, true}, {1920, 0, 2560, 1439}},
        {"auto-hidden at the top", monitor, {false, true, false, false}, {1920, 1, 2560, 1439}},
        {"auto-hidden on the left", monitor, {true, false, false, false}, {1921, 0, 2559, 1440}},
        {"auto-hidden on the right", monitor, {false, false, true, false}, {1920, 0, 2559, 1440}},
        {"auto-hidden bottom and right", monitor, {false, false, true, true}, {1920, 0, 2559, 1439}},
        {"an auto-hidden bar beside a docked one",
         {1920, 48, 2560, 1392},
         {false, true, false, true},
         {1920, 48, 2560, 1391}},
        {"no work area known: the monitor", {0, 0, 0, 0}, {}, monitor},
    };
    for (const Case& c : cases) {
        const host::WindowRect r = host::maximizedArea(c.workArea, monitor, c.autoHide);
        char text[200];
        std::snprintf(text, sizeof text, "maximised, %s: got (%d, %d) %d x %d, expected (%d, %d) %d x %d", c.name, r.x,
                      r.y, r.width, r.height, c.area.x, c.area.y, c.area.width, c.area.height);
        check(r == c.area, text);
    }
}

void testMainWindowFailure()
{
    struct Case {
        const char* name;
        host::MainWindowState state;
        // No value means the window was created; otherwise this is the reason expected. Where
        // several fields of the state are bad, the earliest problem is the one reported: with no
        // platform window the missing handle is not mentioned.
        std::optional<std::string_view> failure;
    };
    const Case cases[] = {
        {"made", {true, 0x30a2e, true}, std::nullopt},
        {"no platform window", {false, 0, false}, "the window system refused the window"},
        {"no native handle", {true, 0, false}, "the window has no native handle"},
        {"a handle the window system does not know", {true, 0x30a2e, false}, "the native window is gone"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string_view> failure = host::mainWindowFailure(c.state);
        check(failure == c.failure,
              std::string("main window, ") + c.name + ": got \"" + std::string(failure.value_or("(created)")) + "\"");
    }
}

void testTitleBarTheme()
{
    struct Case {
        std::optional<std::uint32_t> value;
        // Three outcomes: dark, light, or no decision when the value could not be read. An empty
        // optional is not equal to one holding false, so answering "light" for an unreadable value
        // fails the check.
        std::optional<bool> dark;
    };
    // Zero alone means dark; any other number, up to the largest, means light.
    const Case cases[] = {
        {std::nullopt, std::nullopt}, {0u, true}, {1u, false}, {2u, false}, {0xFFFFFFFFu, false},
    };
    for (const Case& c : cases) {
        const std::string value = c.value ? std::to_string(*c.value) : std::string("unreadable");
        check(host::darkTitleBarFor(c.value) == c.dark, "title-bar theme for AppsUseLightTheme " + value);
    }
}

void testPluginRegistration()
{
    std::vector<std::string> order;
    std::vector<std::string> lines;
    // Copies each line into a string of its own, so the text is still there for the checks after
    // the registration call has returned.
    const auto log = [&](std::string_view line) { lines.emplace_back(line); };

    // The return value is the number of plug-ins that failed, so 0 is expected when no callback
    // throws.
    const std::size_t none = host::registerNativePlugins(
        [&](host::NativePlugin p) { order.emplace_back(host::nativePluginName(p)); }, log);
    const std::vector<std::string> expectedOrder = {
        "frameless_window",  "video_player_libs", "video_player_output", "permission_handler", "url_launcher",
        "volume_controller", "web_view"};
    check(order == expectedOrder, "plug-in order: got " + show(order) + ", expected " + show(expectedOrder));
    check(none == 0 && lines.empty(), "plug-ins that all register log nothing: " + show(lines));

    // failures are reported one line each, by name, and never stop the ones after them
    order.clear();
    // The name is recorded before the throw, so failed plug-ins appear in order too and the same
    // expected list serves again. The failures hit the first, a middle and the last plug-in. The
    // thrown 42 is no std::exception and has no text, hence "unknown error". lines is not cleared
    // between the runs; the check above requires it to be empty.
    const std::size_t failures = host::registerNativePlugins(
        [&](host::NativePlugin p) {
            order.emplace_back(host::nativePluginName(p));
            if (p == host::NativePlugin::FramelessWindow)
                throw std::runtime_error("no main window");
            if (p == host::NativePlugin::UrlLauncher)
                throw 42;
            if (p == host::NativePlugin::WebView)
                throw std::logic_error("Exception: no web engine");
        },
        log);
    const std::vector<std::string> expectedLines = {
        "Failed to register plugin frameless_window: no main window",
        "Failed to register plugin url_launcher: unknown error",
        "Failed to register plugin web_view: Exception: no web engine",
    };
    check(order == expectedOrder, "plug-ins after a failure still register: " + show(order));
    check(lines == expectedLines, "failure lines: got " + show(lines) + ", expected " + show(expectedLines));
    check(failures == 3, "failures counted: " + std::to_string(failures));
}

// The loop's own result becomes the exit code when the loop ended, while a window that was not
// created gives 1 even with a loop result of 0.
void testExitCodes()
{
    struct Case {
        host::HostEnd end;
        int loopResult;
        int code;
    };
    const Case cases[] = {
        {host::HostEnd::EventLoopEnded, 0, 0},   // closed normally
        {host::HostEnd::WindowNotCreated, 0, 1}, // no window, no loop
        {host::HostEnd::EventLoopEnded, 3, 3},   // a loop that ended with an error is not a success
    };
    for (const Case& c : cases) {
        const int code = host::exitCode(c.end, c.loopResult);
        check(code == c.code, "exit code " + std::to_string(code) + ", expected " + std::to_string(c.code));
    }
    // Calls without a loop result, to pin down the default argument: it has to make an ended loop
    // count as success.
    check(host::exitCode(host::HostEnd::WindowNotCreated) == 1 && host::exitCode(host::HostEnd::EventLoopEnded) == 0,
          "exit codes by default: 1 without a window, 0 after a close");
}

} // namespace

int main()
{
    testCommandLine();
    testDpiScaling();
    testMaximizedArea();
    testMainWindowFailure();
    testTitleBarTheme();
    testPluginRegistration();
    testExitCodes();
    std::printf("test_host_logic: %d passed, %d failed\n", passed, failed);
    // Returns 1 and not the number of failures, because many systems keep only the low 8 bits of
    // an exit status and 256 failures would then look like success.
    return failed == 0 ? 0 : 1;
}
