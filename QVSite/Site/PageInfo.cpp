/*
 * Turns a page's answers into title and share data, with the web view's title standing in where
 * the page failed to answer. A null share payload tells the caller to keep the one it has.
 */
#include "QVSite/Site/PageInfo.h"

namespace QVSite {

PageInfo PageInfo::fromJson(const foundation::Json& data) {
    PageInfo info;
    info.siteName = data["site_name"].string();
    info.pageTitle = data["page_title"].string();
    info.isIndexPage = data["is_index_page"].boolean();
    info.siteId = data["site_id"].string();
    return info;
}

std::string PageInfo::fallbackTitle(const std::optional<std::string>& webViewTitle, const std::string& displayName) {
    // An empty title is still a title and is returned as it is; only an absent one gives way to
    // the display name.
    return webViewTitle.value_or(displayName);
}

std::shared_ptr<ShareSite> PageInfo::shareSiteForAnswer(const std::optional<foundation::Json>& result, bool failed,
                                                        const std::optional<std::string>& webViewTitle) {
    if (failed) {
        if (!webViewTitle) return nullptr;
        auto site = std::make_shared<ShareSite>();
        site->shareTitle = *webViewTitle;
        return site;
    }
    if (!result) return nullptr;
    return ShareSite::fromShareInfo(*result);
}

}  // namespace QVSite
