#pragma once

#include <string>

#include "support/LoopbackPlatform.h"

namespace testsupport {

// The demo site's pages as the web screens open them, taught to a fake platform
// (the test pages under tests/support/pages are served by WebFixture at /pages/):
//   https://<web host>/                 the site's index (site-page.html)
//   https://<web host>/page             a page of the site (site-page.html; its query says what it is)
//   https://<web host>/club/forum/1     a forum page (site-forum.html)
//   https://<web host>/share            a page that asks for the gallery, the share sheet and the QR save
//   https://<passport>/passport/return  the log-in's way back: 302 to its "to" parameter, when that
//                                       is a page of the web host, else to the index
//   https://<passport>/passport/logout  302 to the index with "bye=1"
// Off-site pages are the test pages under another platform host (offsiteUrl).
class FakeSitePages {
public:
    explicit FakeSitePages(LoopbackPlatform& platform);

    // "https://<web host>/": the site URL the tests store.
    static std::string siteUrl();
    static std::string pageUrl(const std::string& query = "");
    static std::string shareUrl();
    static std::string forumUrl(const std::string& query = "");
    static std::string offsiteUrl(const std::string& name = "site-offsite.html");
    static std::string passportUrl(const std::string& pathAndQuery);
};

}  // namespace testsupport
