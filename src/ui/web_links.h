#pragma once
// The maker's web pages the player links to: the change log (about box and update notice), the
// contact page ("Online Feedback") and the online manual ("Online Manual").
//
// Their site is a deployment setting: the build option TVX_WEB_SITE (a base address with its
// scheme, for example "https://www.example.com"), overridden by the environment variable of the
// same name. When the site has no host (unset, empty or not an http/https address) no link is
// offered: the dialogs hide their link and WebLinkAvailable() tells the menus to leave the items
// out. Paths and queries are fixed here:
//   change log  <site>/media-player/changelog.htm?v=<version>        (about box)
//               <site>/media-player/changelog.htm?v=<version>&u=1    (update notice)
//   feedback    <site>/media-player/feedback.htm
//   manual      <site>/media-player/manual.htm
// Links open through the desktop (QDesktopServices), with no owner window; the result is ignored.
// Any thread for the address builders; OpenWebLink on the user-interface thread.
#include <QUrl>
#include <functional>
#include <string>

namespace tvx_ui {

enum class WebPage { ChangeLog, ChangeLogFromUpdate, Feedback, Manual };

// The deployment's site address (environment first, then the build option); empty when no host.
QUrl WebSite();
// The page's address with its fixed path and query; empty (invalid) when the site has no host.
// `version` fills the v= query of the change-log pages and is ignored for the others.
QUrl WebPageUrl(WebPage page, const std::wstring& version = std::wstring());
// True when the page can be offered (the site has a host).
bool WebLinkAvailable();
// Opens the page through the desktop; false when there is no address or the desktop refused.
bool OpenWebPage(WebPage page, const std::wstring& version = std::wstring());

// What opens an address: QDesktopServices::openUrl unless replaced (tests watch the links with
// their own; an empty function restores the desktop). User-interface thread.
using WebPageOpener = std::function<bool(const QUrl&)>;
void SetWebPageOpener(WebPageOpener opener);

}  // namespace tvx_ui
