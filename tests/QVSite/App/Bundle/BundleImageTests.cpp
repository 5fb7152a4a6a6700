#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "QVSite/Live/LiveMessageAttributes.h"
#include "QVSite/Live/Heart/HeartImageView.h"
#include "QVSite/Chrome/PopoverTableView.h"
#include "QVSite/Share/SiteShareViewController.h"
#include "foundation/Bundle.h"
#include "ui/graphics/Image.h"

namespace {

const std::filesystem::path sourceRoot = QV_SOURCE_DIR;

// One picture request in the code: where it is and what it passes.
struct Request {
    std::string file;  // relative to the source tree
    int line = 0;
    std::string argument;
};

// The argument of the call whose opening parenthesis is at `open`, up to its matching one.
std::string argumentAt(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '(') ++depth;
        if (text[at] == ')' && --depth == 0) return text.substr(open + 1, at - open - 1);
    }
    return text.substr(open + 1);
}

// Every by-name picture request in the app's and the platform's code.
std::vector<Request> pictureRequests() {
    std::vector<Request> requests;
    const std::string call = "Image::named(";
    for (const char* folder : {"QVSite", "platform"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(sourceRoot / folder)) {
            const auto extension = entry.path().extension();
            if (extension != ".cpp" && extension != ".h") continue;
            std::ifstream in(entry.path());
            std::stringstream content;
            content << in.rdbuf();
            const std::string text = content.str();
            for (auto at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                std::string argument = argumentAt(text, at + call.size() - 1);
                // The lookup's own definition.
                if (argument.starts_with("std::string ")) continue;
                const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
                requests.push_back({std::filesystem::relative(entry.path(), sourceRoot).string(), line, argument});
            }
        }
    }
    return requests;
}

std::vector<std::string> walkthroughPages() {
    std::vector<std::string> names;
    const auto count = foundation::Bundle::main().infoInteger("QVWalkthroughCount").value_or(0);
    for (long long page = 0; page < count; ++page) names.push_back("walkthrough" + std::to_string(page));
    return names;
}

// The names that requests with a computed argument can take, by file and argument.
std::map<std::pair<std::string, std::string>, std::vector<std::string>> computedNames() {
    const auto& likes = QVSite::LiveMessageAttributes::likeImageNames();
    return {
        {{"QVSite/Chrome/QVSliderMenuController.cpp", "kAvatarImage"}, {"avatar"}},
        {{"QVSite/Share/SiteShareViewController.cpp", "entry.image"}, {"wechat", "moments", "weibo", "qq", "qzone", "paste"}},
        {{"QVSite/Share/SiteShareViewController.cpp", "appIconName"}, {QVSite::SiteShareViewController::appIconName}},
        {{"QVSite/Chrome/PopoverTableView.cpp", "imageNames()[row]"}, QVSite::PopoverTableView::imageNames()},
        {{"QVSite/Chrome/WalkthroughViewController.cpp", "\"walkthrough\" + std::to_string(i - 1)"}, walkthroughPages()},
        {{"QVSite/Audience/AudienceMessageCell.cpp", "name"},
         {"live_msg_bg", "live_msg_send_bg", "live_msg_type_bg", "live_msg_praise_bg"}},
        {{"QVSite/Audience/AudienceMessageCell.cpp", "LiveMessageAttributes::placeholderAvatar"},
         {QVSite::LiveMessageAttributes::placeholderAvatar}},
        {{"QVSite/Audience/AudienceMessageFormatter.cpp", "imageName"}, likes},
        {{"QVSite/Host/HostMessageFormatter.cpp", "imageName"}, likes},
        {{"QVSite/Live/Heart/HeartImageView.cpp", "imageName_"}, QVSite::HeartImageView().imageNameArray()},
        {{"QVSite/Host/HostInteractionVC.cpp", "imageName"}, {"ic_camera3x", "ic_close3x", "ic_live_share"}},
        {{"QVSite/Host/HostViewController.cpp", "image"}, {"复制", "微信"}},
        // The advertisement's own picture: the app hands the kit an address, never a name.
        {{"platform/kits/LaunchAdView.cpp", "source"}, {}},
    };
}

}  // namespace

// Each picture that the code asks for by name is in the bundle the build makes, and
// the platform's lookup finds and decodes it. A request with a computed name must be
// listed with the names it can take, so a new one cannot slip past the check.
TEST(BundlePictures, EveryPictureTheCodeAsksForIsInTheBuiltBundle) {
    ASSERT_EQ(foundation::Bundle::main().path(), std::filesystem::path(QV_RESOURCES_DIR));
    const std::regex literal(R"re(^\s*"([^"\\]*)"\s*$)re");
    auto computed = computedNames();
    std::set<std::pair<std::string, std::string>> used;
    std::map<std::string, std::string> wanted;  // name -> where it is asked for
    const auto requests = pictureRequests();
    ASSERT_GT(requests.size(), 40u) << "the search found too few requests to be looking in the right place";
    for (const auto& request : requests) {
        const std::string where = request.file + ":" + std::to_string(request.line);
        std::smatch match;
        if (std::regex_match(request.argument, match, literal)) {
            wanted.emplace(match[1], where);
            continue;
        }
        auto known = computed.find({request.file, request.argument});
        if (known == computed.end()) {
            ADD_FAILURE() << where << " asks for a picture named by (" << request.argument
                          << "): list the names it can take in this test";
            continue;
        }
        used.insert(known->first);
        for (const auto& name : known->second) wanted.emplace(name, where);
    }
    for (const auto& [key, names] : computed) {
        EXPECT_TRUE(used.contains(key)) << key.first << " no longer asks for (" << key.second << ")";
    }
    EXPECT_TRUE(wanted.contains("walkthrough0")) << "the bundle's walkthrough has no pages";
    for (const auto& [name, where] : wanted) {
        EXPECT_TRUE(ui::Image::named(name))
            << "\"" << name << "\", asked for at " << where << ", is not in the bundle (draw it in tools/draw-images)";
    }
}
