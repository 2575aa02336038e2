// The about box and the web links: texts, caption, the change-log link and its address, and the
// command's entry point.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>
#include <cstdlib>
#include <vector>

#include "app/misc_func.h"
#include "app/tvx_names.h"
#include "support/dialogs_test_support.h"
#include "ui/dlg_about.h"
#include "ui/web_links.h"

using namespace tvx_ui;

namespace {

// Sets the deployment's web site for one test and records what the links open.
class WebSiteScope {
public:
    // A null site removes the variable while "" sets it to an empty value, so the two states can
    // be tested apart. The last argument of setenv makes it replace a value left from before.
    explicit WebSiteScope(const char* site) {
        if (site)
            setenv("TVX_WEB_SITE", site, 1);
        else
            unsetenv("TVX_WEB_SITE");
        // The lambda captures this, so the scope has to stay where it was built for as long as the
        // opener is installed. It answers true, standing for a page that opened.
        SetWebPageOpener([this](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    // The destructor body runs before the members are destroyed, so the opener is taken out while
    // the vector it writes to still exists. The variable ends up unset; an earlier value is not
    // put back.
    ~WebSiteScope() {
        unsetenv("TVX_WEB_SITE");
        SetWebPageOpener(nullptr);
    }
    std::vector<QUrl> opened;
};

class AboutTest : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is built, hence the call ahead of
    // every test body.
    void SetUp() override { dlgtest::App(); }
};

}  // namespace

TEST_F(AboutTest, TextAndCaptionAreProductNameBlankVersion) {
    struct Case {
        std::wstring version;
        QString expected;
    } cases[] = {
        {L"2.8.124", "Tavix Media Player 2.8.124"},
        {L"", "Tavix Media Player "},
        {L"2.8.5 beta", "Tavix Media Player 2.8.5 beta"},
    };
    // The empty version shows that the blank after the product name is kept and not trimmed.
    for (const auto& c : cases) {
        CDlgAbout dlg(nullptr, c.version);
        EXPECT_EQ(dlg.TextLabel()->text(), c.expected);
        EXPECT_EQ(dlg.windowTitle(), c.expected);
    }
}

TEST_F(AboutTest, DefaultVersionIsTheProgramsVersionText) {
    CDlgAbout dlg(nullptr);
    EXPECT_EQ(dlg.windowTitle().toStdWString(), std::wstring(tvx::ProductName()) + L" " + tvx::GetVersionString());
}

TEST_F(AboutTest, CaptionBarHasNoCloseBox) {
    CDlgAbout dlg(nullptr, L"1.0.0");
    // The flags are tested on the dialog before it is shown, so this covers what was requested of
    // the window system, not how a window manager draws the caption.
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowSystemMenuHint);
    auto* ok = dlg.findChild<QPushButton*>("ok1");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
}

TEST_F(AboutTest, WebSiteSettingDecidesEveryLinkAddress) {
    struct Case {
        const char* site;
        WebPage page;
        const char* version;
        QString expected;  // empty: no link
    } cases[] = {
        {nullptr, WebPage::ChangeLog, "2.8.124", ""},
        {"", WebPage::Manual, "", ""},
        {"ftp://files.example.com", WebPage::Feedback, "", ""},
        {"not a url", WebPage::ChangeLog, "1", ""},
        {"https://www.example.com", WebPage::ChangeLog, "2.8.124",
         "https://www.example.com/media-player/changelog.htm?v=2.8.124"},
        {"https://www.example.com/", WebPage::ChangeLogFromUpdate, "2.8.124",
         "https://www.example.com/media-player/changelog.htm?v=2.8.124&u=1"},
        {"http://example.org/tavix/", WebPage::Feedback, "", "http://example.org/tavix/media-player/feedback.htm"},
        {"https://example.org", WebPage::Manual, "", "https://example.org/media-player/manual.htm"},
        {"https://example.org", WebPage::ChangeLog, "2.8.5 beta",
         "https://example.org/media-player/changelog.htm?v=2.8.5%20beta"},
    };
    for (const auto& c : cases) {
        // A null pointer cannot be used as trace text, so the unset case gets a readable name.
        SCOPED_TRACE(c.site ? c.site : "(unset)");
        // Built anew for each case, so the list of opened pages starts empty and the count below
        // is 0 or 1 for this case alone.
        WebSiteScope scope(c.site);
        const QUrl url = WebPageUrl(c.page, FromAnsi(c.version));
        // FullyEncoded keeps the blank of "2.8.5 beta" visible as %20; the default form could show
        // it decoded.
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), c.expected);
        EXPECT_EQ(WebLinkAvailable(), !c.expected.isEmpty());
        EXPECT_EQ(OpenWebPage(c.page, FromAnsi(c.version)), !c.expected.isEmpty());
        EXPECT_EQ(scope.opened.size(), c.expected.isEmpty() ? 0u : 1u);
    }
}

TEST_F(AboutTest, ChangeLogLinkIsHiddenWithoutAWebSite) {
    WebSiteScope scope(nullptr);
    CDlgAbout dlg(nullptr, L"2.8.124");
    // Without a site the label is not created at all: the accessor gives null and the search by
    // object name finds nothing.
    EXPECT_EQ(dlg.ChangeLogLink(), nullptr);
    EXPECT_EQ(dlg.findChild<QLabel*>("link1004"), nullptr);
}

TEST_F(AboutTest, ChangeLogLinkOpensThisVersionsPage) {
    WebSiteScope scope("https://www.example.com");
    CDlgAbout dlg(nullptr, L"2.8.124");
    ASSERT_NE(dlg.ChangeLogLink(), nullptr);
    EXPECT_TRUE(dlg.ChangeLogLink()->text().contains(">ChangeLog</a>"));
    // Emitting the signal stands in for a mouse click, so the test needs no shown window and no
    // position of the link text.
    emit dlg.ChangeLogLink()->linkActivated("changelog");
    ASSERT_EQ(scope.opened.size(), 1u);
    EXPECT_EQ(scope.opened[0].toString(), "https://www.example.com/media-player/changelog.htm?v=2.8.124");
}

TEST_F(AboutTest, EntryPointShowsTheBoxModallyUntilOk) {
    QWidget main;
    bool seen = false;
    QString title;
    // The handler has to be registered first, because ShowAboutDialog does not return until the
    // box is closed, and the handler is what closes it.
    dlgtest::OnModalOf<CDlgAbout>(
        [&](CDlgAbout* dlg) {
            title = dlg->windowTitle();
            EXPECT_EQ(dlg->parentWidget(), &main);
            dlg->findChild<QPushButton*>("ok1")->click();
        },
        &seen);
    ShowAboutDialog(&main);
    // Without this check the test could pass its handler's expectations by never running the
    // handler.
    EXPECT_TRUE(seen);
    EXPECT_TRUE(title.startsWith("Tavix Media Player "));
}
