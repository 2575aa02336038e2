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
    ASSERT_TRUE(client.SendHttpRequest(L"GET", false));
    EXPECT_EQ(client.GetResponseStatusCode(), L"200");
    EXPECT_EQ(client.GetResponseContent(), L"tvx_2.9.0.exe");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_NE(requests[0].headers.find("User-Agent: WinHttpClient\r\n"), std::string::npos) << requests[0].headers;
}

TEST_F(WinHttpClientTest, AnErrorStatusIsAResponseWithItsCode) {
    WinHttpClient client(Url("/missing"));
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

    ASSERT_TRUE(client.SendHttpRequest(L"GET", true));
    EXPECT_EQ(client.GetResponseStatusCode(), L"302");
}

TEST_F(WinHttpClientTest, ARedirectToAnotherSchemeIsRefused) {
    server.SetRoute("/sneaky", HttpRoute::Redirect("file:///etc/passwd"));
    WinHttpClient client(Url("/sneaky"));
    EXPECT_FALSE(client.SendHttpRequest());
    EXPECT_TRUE(client.GetRawResponseContent().empty());
}

TEST_F(WinHttpClientTest, ABodyOverTheCapFailsTheRequest) {
    struct Case {
        const char* what;
        HttpRoute::Mode mode;
    } cases[] = {{"declared length", HttpRoute::Mode::Normal}, {"no length", HttpRoute::Mode::NoLength}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRoute big = HttpRoute::Ok(std::string(10 * 1024 * 1024, 'a'));
        big.mode = c.mode;
        server.SetRoute("/big", big);
        WinHttpClient client(Url("/big"));
        client.SetMaxResponseBytes(4096);
        EXPECT_FALSE(client.SendHttpRequest());
        EXPECT_EQ(client.GetTransferStop(), TransferStop::TooLarge);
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
    stall.cut = 10;
    server.SetRoute("/stall", stall);
    WinHttpClient client(Url("/stall"));
    client.SetTimeouts(0, 60000, 1000, 1000);
    EXPECT_FALSE(client.SendHttpRequest());
    EXPECT_EQ(client.GetTransferStop(), TransferStop::Stalled);
}

TEST_F(WinHttpClientTest, TheCancelFlagEndsARequestFromAnotherThread) {
    HttpRoute stall = HttpRoute::Ok(std::string(1000, 'x'));
    stall.mode = HttpRoute::Mode::StallAfter;
    stall.cut = 10;
    server.SetRoute("/stall", stall);
    std::atomic<bool> cancel{false};
    WinHttpClient client(Url("/stall"));
    client.SetCancelFlag(&cancel);  // the stall limit stays at 30 s: only the cancel can end it
    std::thread canceller([&] {
        while (server.BodyBytesSent() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        cancel = true;
    });
    EXPECT_FALSE(client.SendHttpRequest());
    canceller.join();
    EXPECT_EQ(client.GetTransferStop(), TransferStop::Cancelled);
}

TEST_F(WinHttpClientTest, ARefusedConnectionFails) {
    const std::wstring url = Url("/x");
    server.Stop();  // the port is closed now
    WinHttpClient client(url);
    EXPECT_FALSE(client.SendHttpRequest());
    EXPECT_EQ(client.GetResponseStatusCode(), L"");
}

TEST_F(WinHttpClientTest, TheProxyComesFromTheEnvironment) {
    // Our server acts as the proxy: the request for a host that does not exist reaches it with
    // the absolute address, so nothing leaves this machine.
    server.SetRoute("http://tvx-update.test/upgrade/retrieve_latest_tvx", HttpRoute::Ok("tvx_3.0.0.exe", "text/plain"));
    ::setenv("http_proxy", server.BaseUrl().c_str(), 1);
    WinHttpClient client(L"http://tvx-update.test/upgrade/retrieve_latest_tvx");
    const bool sent = client.SendHttpRequest();
    ::unsetenv("http_proxy");
    ASSERT_TRUE(sent);
    EXPECT_EQ(client.GetResponseContent(), L"tvx_3.0.0.exe");
    EXPECT_EQ(server.Targets(), std::vector<std::string>{"http://tvx-update.test/upgrade/retrieve_latest_tvx"});
}

TEST_F(WinHttpClientTest, TheBodyIsDecodedByItsCharset) {
    server.SetRoute("/latin1", HttpRoute::Ok("caf\xE9", "text/plain; charset=ISO-8859-1"));
    server.SetRoute("/utf8", HttpRoute::Ok("caf\xC3\xA9", "text/plain; charset=UTF-8"));
    WinHttpClient client(Url("/latin1"));
    ASSERT_TRUE(client.SendHttpRequest());
    EXPECT_EQ(client.GetResponseCharset(), L"ISO-8859-1");
    EXPECT_EQ(client.GetResponseContent(), L"caf\u00E9");
    client.SetUrl(Url("/utf8"));
    ASSERT_TRUE(client.SendHttpRequest());
    EXPECT_EQ(client.GetResponseCharset(), L"UTF-8");
    EXPECT_EQ(client.GetResponseContent(), L"caf\u00E9");
}

TEST(WinHttpClientDecoding, CharsetAndBodyRules) {
    struct Case {
        const char* contentType;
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
        EXPECT_EQ(WinHttpClient::DecodeBody(c.body, charset), c.text);
    }
}

}  // namespace
