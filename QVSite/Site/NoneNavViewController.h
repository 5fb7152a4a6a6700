#pragma once

#include <memory>
#include <string>

#include "QVSite/Site/QVViewController.h"

namespace QVSite {

// The web screen for pages outside the site's own navigation: the site screen
// without chrome of its own, with a back button from the start that walks back
// through the page history before it leaves the screen.
class NoneNavViewController : public QVViewController {
public:
    explicit NoneNavViewController(const std::string& url) : QVViewController(url) {}
    static std::shared_ptr<NoneNavViewController> create(const std::string& url) {
        return std::make_shared<NoneNavViewController>(url);
    }

    std::string className() const override { return "NoneNavViewController"; }

    bool keepsBackButtonOnIndexPage() const override { return true; }

    void viewDidLoad() override;
    void popViewController() override;
};

}  // namespace QVSite
