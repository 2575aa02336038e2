/*
 * Checks the text helpers of app/misc_func.h against tables of inputs and expected strings, and
 * the event pump against a live Qt application. The tables cover clock, length and size
 * formatting, splitting, and conversion between wide text and eight-bit or UTF-16 bytes. The pump
 * test first calls the helpers without a QGuiApplication and then creates one, so no earlier test
 * in the process may leave an application object alive.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <atomic>
#include <thread>

#include "app/misc_func.h"

namespace {

struct IntCase {
    long long input;
    const wchar_t* expected;
};

// The hour field appears from 3600 s on and may outgrow two digits: 360000 s is 100 hours.
TEST(MiscFunc, FormatClock) {
    const IntCase cases[] = {{0, L"00:00"},       {75, L"01:15"},      {59, L"00:59"},        {3599, L"59:59"},
                             {3600, L"01:00:00"}, {3725, L"01:02:05"}, {360000, L"100:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(CMiscFunc::FormatClock(static_cast<int>(c.input)), c.expected) << c.input;
}

// Minutes round up, so 61 s gives 2m and 3599 s gives 60m; from 3600 s on the text is hours with
// one decimal, and 5459 s (1.516 h) gives 1.5h.
TEST(MiscFunc, FormatShortLength) {
    const IntCase cases[] = {{0, L"0m"},     {1, L"1m"},      {59, L"1m"},     {60, L"1m"},    {61, L"2m"},
                             {3599, L"60m"}, {3600, L"1.0h"}, {5400, L"1.5h"}, {5459, L"1.5h"}};
    for (const auto& c : cases)
        EXPECT_EQ(CMiscFunc::FormatShortLength(static_cast<int>(c.input)), c.expected) << c.input;
}

// Milliseconds are cut, not rounded: 3599999 stays 59:59. Unlike FormatClock, the hour has no
// leading zero: 3930000 ms is 3930 s, or 1:05:30.
TEST(MiscFunc, FormatDurationMs) {
    const IntCase cases[] = {
        {0, L"00:00"},         {999, L"00:00"},     {65000, L"01:05"},        {3930000, L"1:05:30"},
        {7200000, L"2:00:00"}, {3599999, L"59:59"}, {360000000, L"100:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(CMiscFunc::FormatDurationMs(c.input), c.expected) << c.input;
}

// Units step by 1024, and below that the count is bare whatever the decimals. The largest int is
// just under 2 GB and rounds up to 2.000GB.
TEST(MiscFunc, FormatByteSize) {
    struct Case {
        int bytes, decimals;
        const wchar_t* expected;
    } cases[] = {{0, 2, L"0"},         {512, 2, L"512"},           {1023, 2, L"1023"},
                 {1024, 2, L"1.00KB"}, {1536, 1, L"1.5KB"},        {1572864, 2, L"1.50MB"},
                 {1048576, 0, L"1MB"}, {1073741824, 2, L"1.00GB"}, {2147483647, 3, L"2.000GB"}};
    for (const auto& c : cases)
        EXPECT_EQ(CMiscFunc::FormatByteSize(c.bytes, c.decimals), c.expected) << c.bytes << "," << c.decimals;
}

TEST(MiscFunc, IntToText) {
    EXPECT_EQ(CMiscFunc::IntToText(-1), L"-1");
    EXPECT_EQ(CMiscFunc::IntToText(0), L"0");
    EXPECT_EQ(CMiscFunc::IntToText(2147483647), L"2147483647");
}

TEST(MiscFunc, SplitWideAndNarrow) {
    struct Case {
        const wchar_t* text;
        const wchar_t* delimiters;
        std::vector<std::wstring> tokens;
    } cases[] = {
        {L"a:b::c", L":", {L"a", L"b", L"c"}},
        {L"::x::", L"::", {L"x"}},
        {L"", L":", {}},
        {L":::", L":", {}},
        {L"subtitle::font_size", L":", {L"subtitle", L"font_size"}},
        {L"1.2 3", L". ", {L"1", L"2", L"3"}},
        {L"nodelim", L":", {L"nodelim"}},
    };
    for (const auto& c : cases) {
        // Split appends to the list it is given, so an element already there must survive in front
        // of the tokens.
        std::vector<std::wstring> list{L"kept"};
        Split(c.text, c.delimiters, list);
        std::vector<std::wstring> expected{L"kept"};
        expected.insert(expected.end(), c.tokens.begin(), c.tokens.end());
        EXPECT_EQ(list, expected) << "text: " << ToThreadAnsi(c.text);

        std::vector<std::string> narrow;
        Split(ToThreadAnsi(c.text), ToThreadAnsi(c.delimiters), narrow);
        // Stops here on a wrong count, since the loop below indexes c.tokens by the size of
        // narrow.
        ASSERT_EQ(narrow.size(), c.tokens.size());
        for (std::size_t i = 0; i < narrow.size(); ++i) EXPECT_EQ(narrow[i], ToThreadAnsi(c.tokens[i]));
    }
}

// Bytes that are not valid UTF-8 are read one by one as Windows-1252: ED A0 80 becomes three
// characters. The row with an embedded NUL passes its length of 3, or the literals would end at
// the NUL.
TEST(MiscFunc, EightBitTextReadsUtf8AndFallsBackToWindows1252) {
    struct Case {
        std::string bytes;
        std::wstring text;
    } cases[] = {
        {"plain", L"plain"},
        {"Caf\xC3\xA9", L"Caf\u00E9"},                              // UTF-8
        {"Caf\xE9 d\xE9j\xE0 vu", L"Caf\u00E9 d\u00E9j\u00E0 vu"},  // Windows-1252
        {"\x80\x9F", L"\u20AC\u0178"},
        {"\xFF", L"\u00FF"},                      // a lone FF byte
        {"\xC3", L"\u00C3"},                      // cut sequence
        {"\xED\xA0\x80", L"\u00ED\u00A0\u20AC"},  // encoded surrogate is not UTF-8
        {"\xF0\x9F\x8E\xAC", L"\U0001F3AC"},
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(FromAnsi(c.bytes), c.text);
}

TEST(MiscFunc, Utf16RoundTripAndDecodeTextBytes) {
    // Five characters take one UTF-16 unit each and the emoji two, which makes the 7 units, or 14
    // bytes, expected below.
    const std::wstring text = L"A\u00E9\u20AC\U0001F3AC\r\n";
    std::string bytes = ToUtf16Le(text);
    EXPECT_EQ(bytes.size(), 2u * 7u);  // the emoji takes a surrogate pair
    EXPECT_EQ(FromUtf16Le(bytes), text);
    EXPECT_EQ(FromUtf16Le(bytes + "x"), text);  // an odd trailing byte is dropped
    EXPECT_EQ(DecodeTextBytes("\xFF\xFE" + bytes), text);
    EXPECT_EQ(DecodeTextBytes("Caf\xE9"), L"Caf\u00E9");
    // The bytes are D800 and 'A' in little-endian order. The literal is split because \xD8A would
    // be read as a single hex escape, and the length is given because the bytes contain NULs.
    EXPECT_EQ(FromUtf16Le(std::string("\x00\xD8"
                                      "A\x00",
                                      4)),
              L"\uFFFDA");  // lone high surrogate
    EXPECT_EQ(ToThreadAnsi(L"Caf\u00E9"), "Caf\xC3\xA9");
    EXPECT_EQ(ToAnsiCopy(L"x"), "x");
}

// The pump runs the events of the user-interface thread when called there, and does nothing on any
// other thread (those own no windows): a worker waiting in a queue must never run UI code.
TEST(MiscFunc, PumpMessagesRunsPendingEventsOnlyOnTheUserInterfaceThread) {
    PumpMessages();                    // no application object yet: returns at once
    EXPECT_FALSE(IsControlKeyDown());  // no GUI application: no keyboard to ask

    // QGuiApplication keeps a reference to argc and uses argv, so both must outlive app.
    int argc = 1;
    char arg0[] = "tvx_app_misc_func_test";
    char* argv[] = {arg0, nullptr};
    QGuiApplication app(argc, argv);
    std::atomic<int> ran{0};
    QMetaObject::invokeMethod(
        &app, [&ran] { ++ran; }, Qt::QueuedConnection);

    std::thread worker([] { PumpMessages(); });
    // Joined before the check, so the worker's pump has finished when ran is read.
    worker.join();
    EXPECT_EQ(ran.load(), 0);  // a worker's pump leaves the UI thread's events alone

    PumpMessages();
    EXPECT_EQ(ran.load(), 1);
    PumpMessages();  // an empty queue returns at once
    EXPECT_EQ(ran.load(), 1);
    // Offscreen, nobody holds the Control key.
    EXPECT_FALSE(IsControlKeyDown());
}

}  // namespace
