#include "ui/web_links.h"

#include <QDesktopServices>
#include <QUrlQuery>
#include <cstdlib>

#include "ui/dialog_support.h"

#ifndef TVX_WEB_SITE
#define TVX_WEB_SITE ""
#endif

namespace tvx_ui {

namespace {
WebPageOpener& Opener() {
    static WebPageOpener opener;
    return opener;
}
}  // namespace

void SetWebPageOpener(WebPageOpener opener) { Opener() = std::move(opener); }

QUrl WebSite() {
    const char* env = std::getenv("TVX_WEB_SITE");
    const QString text = QString::fromUtf8(env ? env : TVX_WEB_SITE).trimmed();
    QUrl site(text, QUrl::StrictMode);
    // Only web addresses: the setting names a web site, and the desktop would hand any other
    // scheme (file:, a custom handler) to whatever program claims it.
    const QString scheme = site.scheme().toLower();
    if (!site.isValid() || site.host().isEmpty() || (scheme != "http" && scheme != "https")) return QUrl();
    // The page paths are appended to whatever path the site has, without a doubled "/".
    QString path = site.path();
    while (path.endsWith('/')) path.chop(1);
    site.setPath(path);
    site.setQuery(QString());
    site.setFragment(QString());
    return site;
}

QUrl WebPageUrl(WebPage page, const std::wstring& version) {
    QUrl url = WebSite();
    if (url.isEmpty()) return QUrl();
    const QString base = url.path();
    QUrlQuery query;
    switch (page) {
        case WebPage::ChangeLog:
        case WebPage::ChangeLogFromUpdate:
            url.setPath(base + "/media-player/changelog.htm");
            query.addQueryItem("v", ToQ(version));
            if (page == WebPage::ChangeLogFromUpdate) query.addQueryItem("u", "1");
            url.setQuery(query);
            break;
        case WebPage::Feedback: url.setPath(base + "/media-player/feedback.htm"); break;
        case WebPage::Manual: url.setPath(base + "/media-player/manual.htm"); break;
    }
    return url;
}

bool WebLinkAvailable() { return !WebSite().isEmpty(); }

bool OpenWebPage(WebPage page, const std::wstring& version) {
    const QUrl url = WebPageUrl(page, version);
    if (url.isEmpty()) return false;
    if (Opener()) return Opener()(url);
    return QDesktopServices::openUrl(url);
}

}  // namespace tvx_ui
