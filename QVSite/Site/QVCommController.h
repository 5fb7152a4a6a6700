#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "QVSite/Site/QVViewController.h"
#include "ui/controls/BarButtonItem.h"
#include "ui/controls/Button.h"

namespace QVSite {

// The forum screen: a site screen whose bar the forum page lays out with
// "setCommNav" (a logo and a title or a back arrow on the left, a menu and a
// search button on the right); the menu and search buttons call back into the page.
class QVCommController : public QVViewController {
public:
    explicit QVCommController(const std::string& url);
    static std::shared_ptr<QVCommController> create(const std::string& url) {
        return std::make_shared<QVCommController>(url);
    }

    std::string className() const override { return "QVCommController"; }
    bool isForumScreen() const override { return true; }

    std::shared_ptr<ui::Button> menu = ui::Button::create();
    std::shared_ptr<ui::Button> logo = ui::Button::create();
    std::shared_ptr<ui::Button> arrow = ui::Button::create();
    std::shared_ptr<ui::Button> titleBtn = ui::Button::create();
    std::shared_ptr<ui::BarButtonItem> leftSpace = ui::BarButtonItem::fixedSpace(0);
    int64_t pageType = 0;

    // The page callbacks of the two right-hand buttons.
    inline static const std::string searchScript = "window._qv_comm_callback.search();";
    inline static const std::string rightMenuScript = "window._qv_comm_callback.rightMenu();";

    void viewDidLoad() override;
    void setCommNav(int64_t type, const std::string& title, const std::string& forumLogo) override;
    virtual void commNavRightWithType(int64_t type);
    void commNavLeftWithType(int64_t type, const std::string& title, const std::string& forumLogo);
    virtual void commLeftBtnAction();
    virtual void search();
    virtual void rightMenu();
    void evaluateCommCallback(const std::string& script);

private:
    void clearBarItems();
};

}  // namespace QVSite
