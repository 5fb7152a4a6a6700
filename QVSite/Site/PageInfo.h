#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QVSite/Share/ShareSite.h"
#include "foundation/Json.h"

namespace QVSite {

// What a page says about itself through "TOLVARZ.api.page_info()", and what the
// screen makes of the page's two answers.
struct PageInfo {
    std::string siteName;
    std::string pageTitle;
    bool isIndexPage = false;
    std::string siteId;

    // Members missing or of another kind read as empty text or false.
    static PageInfo fromJson(const foundation::Json& data);

    // The title when the page could not answer: the web view's title, also when the
    // document's title is empty; the app's display name only when the web view has
    // no title at all.
    static std::string fallbackTitle(const std::optional<std::string>& webViewTitle, const std::string& displayName);

    // The share payload after a share-info answer; none keeps the current one.
    // A failed evaluation gives the web view's title alone, also an empty one, when
    // it has a title at all; an answer of nothing keeps the current payload.
    static std::shared_ptr<ShareSite> shareSiteForAnswer(const std::optional<foundation::Json>& result, bool failed,
                                                         const std::optional<std::string>& webViewTitle);
};

}  // namespace QVSite
