// WinHttpClient against a local server: status and body, the request's settings, redirects, the
// body cap, a stall, a cancel, the proxy from the environment, and the body's decoding rule.
#include "platform/net/win_http_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "local_http_server.h"

using tvx::net::TransferStop;
using tvx::test::CLocalHttpServer;
using tvx::test::HttpRoute;

namespace {

// Every test gets its own server, with the proxy variables cleared first, because the client takes
// its proxy from the environment. Tests that set those variables have to remove them again.
class WinHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        tvx::test::ClearProxyEnvironment();
        ASSERT_TRUE(server.Start());
    }
    std::wstring Url(const std::string& path) const {
        return server.BaseUrlW() + std::wstring(path.begin(), path.end());
    }
    CLocalHttpServer server;
};

TEST_F(WinHttpClientTest, GetReturnsStatusBodyAndSendsTheUserAgent) {
    server.SetRoute("/upgrade/x", HttpRoute::Ok("tvx_2.9.0.exe", "text/plain"));
    WinHttpClient client;
    client.SetUrl(Url("/upgrade/x"));
    // The second argument switches redirects off when true, as the redirect test shows.
    ASSERT_TRUE(client.SendHttpRequest(L"GET", false));
    EXPECT_EQ(client.GetResponseStatusCode(), L"200");
    EXPECT_EQ(client.GetResponseContent(), L"tvx_2.9.0.exe");
    const auto requests = server.Requests();
    // Stops the test here if no request was recorded, since requests[0] would then read past the
    // end.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    // The line break is part of the search, so the whole header value has to match and not just
    // its beginning.
    EXPECT_NE(requests[0].headers.find("User-Agent: WinHttpClient\r\n"), std::string::npos) << requests[0].headers;
}

TEST_F(WinHttpClientTest, AnErrorStatusIsAResponseWithItsCode) {
    WinHttpClient client(Url("/missing"));
    // True means that a response came back, whatever its status. Callers have to look at the
    // status code to tell success from an error page.
    ASSERT_TRUE(client.SendHttpRequest());
    EXPECT_EQ(client.GetResponseStatusCode(), L"404");
}

TEST_F(WinHttpClientTest, RedirectsAreFollowedUnlessDisabled) {
    server.SetRoute("/old", HttpRoute::Redirect("/new"));
    server.SetRoute("/new", HttpRoute::Ok("moved here", "text/plain"));
    WinHttpClient client(Url("/old"));
    ASSERT_TRUE(client.SendHttpRequest(L"GET", false));
    EXPECT_EQ(client.GetResponseStatusCode(), L"200");
    EXPECT_EQ(client.GetResponseContent(), L"moved here");

    // The same client sends again, and the status must be that of the new exchange: 302 itself
    // now, where 200 from the redirect's target stood before.
    ASSERT_TRUE(client.SendHttpRequest(L"GET", true));
    EXPECT_EQ(client.GetResponseStatusCode(), L"302");
}

TEST_F(WinHttpClientTest, ARedirectToAnotherSchemeIsRefused) {
    server.SetRoute("/sneaky", HttpRoute::Redirect("file:///etc/passwd"));
    WinHttpClient client(Url("/sneaky"));
    EXPECT_FALSE(client.SendHttpRequest());
    // Neither the local file nor the body of the redirect may be left behind as a response.
    EXPECT_TRUE(client.GetRawResponseContent().empty());
}

TEST_F(WinHttpClientTest, ABodyOverTheCapFailsTheRequest) {
    struct Case {
        const char* what;
        HttpRoute::Mode mode;
    } cases[] = {{"declared length", HttpRoute::Mode::Normal}, {"no length", HttpRoute::Mode::NoLength}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 10 MiB against a cap of 4096 bytes. With a declared length the excess is known from the
        // headers; without one it shows only while the body arrives.
        HttpRoute big = HttpRoute::Ok(std::string(10 * 1024 * 1024, 'a'));
        big.mode = c.mode;
        server.SetRoute("/big", big);
        WinHttpClient client(Url("/big"));
        client.SetMaxResponseBytes(4096);
        EXPECT_FALSE(client.SendHttpRequest());
        EXPECT_EQ(client.GetTransferStop(), TransferStop::TooLarge);
        // The part received before the cap was hit is not handed out, so a caller can't take a
        // cut-off body for a whole one.
        EXPECT_TRUE(client.GetResponseContent().empty());
    }
    // A body of exactly the cap is fine.
    server.SetRoute("/exact", HttpRoute::Ok(std::string(4096, 'b')));
    WinHttpClient client(Url("/exact"));
    client.SetMaxResponseBytes(4096);
    ASSERT_TRUE(client.SendHttpRequest());
    EXPECT_EQ(client.GetRawResponseContent().size(), 4096u);
}

TEST_F(WinHttpClientTest, AServerThatStallsEndsTheRequestAfterTheStallLimit) {
    HttpRoute stall = HttpRoute::Ok(std::string(1000, 'x'));
    stall.mode = HttpRoute::Mode::StallAfter;
    // Ten of the 1000 bytes are the cut, so the stall falls in the middle of the body, after the
    // response has begun.
    stall.cut = 10;
    server.SetRoute("/stall", stall);
    WinHttpClient client(Url("/stall"));
    // The stall limit is otherwise 30 seconds, as the cancel test notes. The values of 1000 keep
    // this test short.
    client.SetTimeouts(0, 60000, 1000, 1000);
    EXPECT_FALSE(client.SendHttpRequest());
    EXPECT_EQ(client.GetTransferStop(), TransferStop::Stalled);
}

TEST_F(WinHttpClientTest, TheCancelFlagEndsARequestFromAnotherThread) {
    HttpRoute stall = HttpRoute::Ok(std::string(1000, 'x'));
    stall.mode = HttpRoute::Mode::StallAfter;
    stall.cut = 10;
    server.SetRoute("/stall", stall);
    // The client keeps a pointer to this flag. Declared before the client, it is destroyed after
    // it.
    std::atomic<bool> cancel{false};
    WinHttpClient client(Url("/stall"));
    client.SetCancelFlag(&cancel);  // the stall limit stays at 30 s: only the cancel can end it
    // Waits until the first 10 body bytes are out, so the cancel hits a transfer that is under way
    // and not one that hasn't started.
    std::thread canceller([&] {
        while (server.BodyBytesSent() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel = true;
    });
    // A non-fatal check on purpose of the join below: leaving the test with the thread still
    // joinable would terminate the process.
    EXPECT_FALSE(client.SendHttpRequest());
    canceller.join();
    EXPECT_EQ(client.GetTransferStop(), TransferStop::Cancelled);
}

TEST_F(WinHttpClientTest, ARefusedConnectionFails) {
    // Taken while the server still runs, because the address contains its port.
    const std::wstring url = Url("/x");
    server.Stop();  // the port is closed now
    WinHttpClient client(url);
    EXPECT_FALSE(client.SendHttpRequest());
    // An empty status tells "no response at all" from an error response such as 404.
    EXPECT_EQ(client.GetResponseStatusCode(), L"");
}

TEST_F(WinHttpClientTest, TheProxyComesFromTheEnvironment) {
    // Our server acts as the proxy: an https request for a host that does not exist reaches it as
    // a CONNECT for that host, so nothing leaves this machine (the tunnel is then refused).
    ::setenv("https_proxy", server.BaseUrl().c_str(), 1);
    // The variable is set before the client is made and removed only after the request, so it
    // holds whether the client reads it early or late.
    WinHttpClient client(L"https://tvx-update.test/upgrade/retrieve_latest_tvx");
    const bool sent = client.SendHttpRequest();
    ::unsetenv("https_proxy");
    // Checked after the variable has been removed again, so the result of this test does not
    // decide what later tests find in the environment.
    EXPECT_FALSE(sent);
    // A CONNECT names only host and port, here the https default 443. The path does not appear,
    // since it would be sent inside the tunnel.
    EXPECT_EQ(server.Targets(), std::vector<std::string>{"tvx-update.test:443"});
}

// Only https is spoken, plain http only to a loopback address: for the address itself and for
// every redirect, checked before any byte is sent there. Requests that would leave the machine go
// to our server as a proxy, so the test sees each one that was made.
TEST_F(WinHttpClientTest, PlainHttpIsSpokenOnlyToThisMachine) {
    ::setenv("http_proxy", server.BaseUrl().c_str(), 1);
    ::setenv("https_proxy", server.BaseUrl().c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    server.SetRoute("/to-plain", HttpRoute::Redirect("http://tvx-update.test/x"));
    server.SetRoute("/to-https", HttpRoute::Redirect("https://tvx-update.test/x"));
    server.SetRoute("/to-loopback", HttpRoute::Redirect(server.BaseUrl() + "/here"));
    server.SetRoute("/to-plain-by-name", HttpRoute::Redirect("http://127.0.0.1.tvx-update.test/x", 301));
    server.SetRoute("/here", HttpRoute::Ok("here", "text/plain"));
    const struct Case {
        const char* what;
        std::wstring url;
        // The value SendHttpRequest must return, not whether anything went out: a refused tunnel
        // gives false although its CONNECT was recorded.
        bool sent;
        // Refused means that the address rule stopped the transfer. None together with a false
        // result means that it was allowed but failed on the way.
        TransferStop stop;
        std::vector<std::string> targets;
    } cases[] = {
        {"plain http elsewhere", L"http://tvx-update.test/x", false, TransferStop::Refused, {}},
        {"plain http to a name that only starts like a loopback address", L"http://127.0.0.1.tvx-update.test/x", false,
         TransferStop::Refused, {}},
        {"plain http with a loopback user name", L"http://127.0.0.1@tvx-update.test/x", false, TransferStop::Refused,
         {}},
        {"https elsewhere (the tunnel is refused by the proxy)", L"https://tvx-update.test/x", false, TransferStop::None,
         {"tvx-update.test:443"}},
        {"loopback http", Url("/here"), true, TransferStop::None, {"/here"}},
        {"a redirect to plain http elsewhere", Url("/to-plain"), false, TransferStop::Refused, {"/to-plain"}},
        {"a redirect to a look-alike name", Url("/to-plain-by-name"), false, TransferStop::Refused,
         {"/to-plain-by-name"}},
        {"a redirect to https", Url("/to-https"), false, TransferStop::None, {"/to-https", "tvx-update.test:443"}},
        {"a redirect to loopback http", Url("/to-loopback"), true, TransferStop::None, {"/to-loopback", "/here"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The server goes on recording across all rows, so only the targets after this count
        // belong to the current one.
        const std::size_t before = server.Targets().size();
        WinHttpClient client(c.url);
        EXPECT_EQ(client.SendHttpRequest(), c.sent);
        EXPECT_EQ(client.GetTransferStop(), c.stop);
        // One copy, so that both iterators below belong to the same vector.
        const auto all = server.Targets();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(before), all.end()), c.targets);
        if (c.sent) {
            EXPECT_EQ(client.GetResponseContent(), L"here");
        }
    }
    // Environment variables belong to the whole process and would otherwise reach the tests that
    // follow.
    tvx::test::ClearProxyEnvironment();
}

TEST(TransferRule, HttpsOrPlainHttpToALoopbackAddress) {
    const struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"https://updates.example.org/upgrade/x", true},
        {"HTTPS://updates.example.org", true},
        {"https://[2001:db8::1]:8443/x", true},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.200.3.4/x", true},
        {"http://[::1]:80/x", true},
        {"http://localhost:99/x", true},
        {"http://LOCALHOST/x", true},
        {"http://updates.example.org/x", false},
        {"http://128.0.0.1/x", false},
        {"http://[::2]/x", false},
        {"http://127.0.0.1.example.org/x", false},
        {"http://localhost.example.org/x", false},
        {"http://127.0.0.1@example.org/x", false},
        {"ftp://127.0.0.1/x", false},
        {"file:///etc/passwd", false},
        {"updates.example.org/x", false},  // no scheme: never guessed
        {"//updates.example.org/x", false},
        {"", false},
        {"gopher://127.0.0.1/", false},
    };
    for (const Case& c : cases) EXPECT_EQ(tvx::net::IsAllowedTransferUrl(c.url), c.allowed) << c.url;
}

TEST_F(WinHttpClientTest, TheBodyIsDecodedByItsCharset) {
    server.SetRoute("/latin1", HttpRoute::Ok("caf\xE9", "text/plain; charset=ISO-8859-1"));
    server.SetRoute("/utf8", HttpRoute::Ok("caf\xC3\xA9", "text/plain; charset=UTF-8"));
    WinHttpClient client(Url("/latin1"));
    ASSERT_TRUE(client.SendHttpRequest());
    EXPECT_EQ(client.GetResponseCharset(), L"ISO-8859-1");
    EXPECT_EQ(client.GetResponseContent(), L"caf\u00E9");
    // The client is reused, so charset and text must come from the second response. The byte E9 in
    // Latin-1 and the bytes C3 A9 in UTF-8 are the same letter, hence the equal results.
    client.SetUrl(Url("/utf8"));
    ASSERT_TRUE(client.SendHttpRequest());
    EXPECT_EQ(client.GetResponseCharset(), L"UTF-8");
    EXPECT_EQ(client.GetResponseContent(), L"caf\u00E9");
}

TEST(WinHttpClientDecoding, CharsetAndBodyRules) {
    struct Case {
        const char* contentType;
        // The charset expected from the header: quotes are dropped, upper and lower case stay as
        // sent, and it is empty when the parameter is absent.
        const char* charset;
        std::string body;
        std::wstring text;
    } cases[] = {
        {"text/plain; charset=utf-8", "utf-8", "\xC3\xA9", L"\u00E9"},
        {"text/plain;charset=\"UTF-8\"", "UTF-8", "\xC3\xA9", L"\u00E9"},
        // Only the first five characters count.
        {"text/plain; charset=utf-8x", "utf-8x", "\xC3\xA9", L"\u00E9"},
        // Named UTF-8 but not valid: the 8-bit rule (each bad byte as Windows-1252).
        {"text/plain; charset=utf-8", "utf-8", "a\xE9z", L"a\u00E9z"},
        {"text/plain; charset=windows-1252", "windows-1252", "\x80", L"\u20AC"},
        // No charset: the 8-bit rule, which reads valid UTF-8 as UTF-8.
        {"text/plain", "", "\xC3\xA9", L"\u00E9"},
        {"", "", "plain", L"plain"},
        // "charset" inside another parameter's value is not the parameter.
        {"text/plain; name=xcharset=utf-8", "", "a", L"a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.contentType);
        const std::wstring charset = WinHttpClient::CharsetOf(c.contentType);
        EXPECT_EQ(charset, std::wstring(c.charset, c.charset + std::strlen(c.charset)));
        // Decodes with the charset just taken from the header, so each row runs through both
        // steps. For "a\xE9z" under utf-8, E9 would need continuation bytes but 'z' follows. The
        // body is thus not valid UTF-8, and E9 is read as Windows-1252, giving U+00E9.
        EXPECT_EQ(WinHttpClient::DecodeBody(c.body, charset), c.text);
    }
}

}  // namespace
