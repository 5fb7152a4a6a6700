/*
 * Shows the app's icon, name and version above two rows, one opening the system's settings for the
 * app and one clearing caches. Loading the view builds everything in one pass: bar colours and
 * title, then the info block, then the rows. Both rows are plain buttons with a common handler,
 * which tells them apart by tag. Clearing starts only after a confirmation, empties the caches in
 * sequence, and reports success once the last step has called back.
 */
#include "QVSite/Chrome/SettingsController.h"

#include <chrono>

#include "QVSite/Chrome/AppFont.h"
#include "QVSite/Services/ConfigService.h"
#include "QVSite/Chrome/HUDExtensions.h"
#include "QVSite/Chrome/NavigationBarHelpers.h"
#include "QVSite/Site/SiteDataStore.h"
#include "dispatch/MainQueue.h"
#include "foundation/Bundle.h"
#include "foundation/Console.h"
#include "foundation/Url.h"
#include "kits/ImageCache.h"
#include "ui/controllers/AlertController.h"
#include "ui/controllers/Application.h"
#include "ui/views/ConstraintMaker.h"
#include "ui/views/Constraints.h"
#include "ui/graphics/Image.h"
#include "ui/views/ImageView.h"
#include "ui/views/Label.h"
#include "ui/controllers/NavigationBar.h"
#include "ui/controllers/NavigationController.h"

namespace QVSite {

namespace {
// In row order: the entry at index i titles the button tagged 100 + i. The loop in setupCells runs
// over exactly two rows, so a new title needs its bound and the tag switch changed too.
const char* const kRowTitles[] = {"消息推送", "清除缓存"};
}  // namespace

void SettingsController::viewDidLoad() {
    AppViewController::viewDidLoad();
    setupViews();
    setupBackButton(*this);
}

// Despite its name it dismisses the screen and pops nothing from a navigation stack.
void SettingsController::popViewController() { dismissViewController(); }

void SettingsController::setupViews() {
    view()->setBackgroundColor(ui::Color::fromRGB(0xF2F2F2));
    if (auto navigation = navigationController()) {
        // The bar takes the theme colour as the web screens' bars do: the title in the
        // secondary colour and the white back arrow are drawn for a coloured bar, and
        // would vanish on the light default one.
        const auto theme = ui::Color::fromHexString(configService().siteConfig()->themeColor);
        navigation->navigationBar()->setTintColor(theme);
        navigation->navigationBar()->setBarTintColor(theme);
    }
    setupTitleViewWithTitle(*this, "设置", *configService().siteConfig());
    setupInfo();
    setupCells();
}

// Both views join the hierarchy before their constraints are made, since those refer to the
// superview and to each other.
void SettingsController::setupInfo() {
    auto icon = std::make_shared<ui::ImageView>();
    auto label = std::make_shared<ui::Label>();
    view()->addSubview(icon);
    view()->addSubview(label);
    label->setTextColor(ui::Color::fromRGB(0x999999));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(appFont(14));

    ui::Constraints::make(icon, [](ui::ConstraintMaker& make) {
        make.width().equalTo(80);
        make.height().equalTo(80);
        make.centerX().equalToSuperview();
        // The icon spans 94 to 174, the label 184 to 198, and the first row starts at 228.
        // setupCells adds the same 64, so the two must change together.
        make.top().equalTo(30 + 64);
    });
    ui::Constraints::make(label, [icon](ui::ConstraintMaker& make) {
        make.left().equalToSuperview();
        make.right().equalToSuperview();
        make.top().equalTo(icon, ui::LayoutAttribute::Bottom).offset(10);
        make.height().equalTo(14);
    });
    icon->setImage(ui::Image::named("icon76_76"));
    label->setText(nameAndVersion(environment().bundle));
}

void SettingsController::setupCells() {
    const double width = view()->frame().size.width;
    auto self = std::static_pointer_cast<SettingsController>(shared_from_this());
    for (long index = 0; index < 2; ++index) {
        auto button = initCellWithIndex(index);
        // The rows are 44 high and start at 228 and 272, so the second begins exactly where the
        // first ends.
        button->setFrame({0, index == 0 ? 164.0 + 64 : 208.0 + 64, width, 44});
        button->setTitle(kRowTitles[index]);
        // btnTappedWithSender switches on this tag, so its row constants have to agree with the
        // order of the titles.
        button->setTag(100 + index);
        button->addTarget(self, &SettingsController::btnTappedWithSender, ui::ControlEventTouchUpInside);
        view()->addSubview(button);
    }
}

// The button has no frame yet, so its arrow and separator are placed by the view's width, the same
// width setupCells then gives the button.
std::shared_ptr<ui::Button> SettingsController::initCellWithIndex(long index) {
    const double width = view()->frame().size.width;
    auto button = ui::Button::create();
    button->titleLabel()->setFont(appFont(16));
    button->setTitleColor(ui::Color::fromRGB(0x333333));
    button->setBackgroundColor(ui::Color::white());
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    button->setContentEdgeInsets({0, 15, 0, 0});

    // The arrow ends 15 short of the right edge, mirroring the title's inset: at a width of 375 it
    // spans 353 to 360.
    auto arrow = std::make_shared<ui::ImageView>(ui::Rect{width - 22, 15, 7, 13});
    arrow->setImage(ui::Image::named("arrowIcon"));
    arrow->setTag(arrowTag);
    button->addSubview(arrow);

    // Only the first row gets a line, which separates it from the second. At 43.5 plus 0.5 it sits
    // on the bottom edge of the 44-point row.
    if (index < 1) {
        auto separator = ui::View::create({15, 43.5, width - 15, 0.5});
        separator->setBackgroundColor(ui::Color::fromRGB(0xE3E3E3));
        button->addSubview(separator);
    }
    return button;
}

void SettingsController::btnTappedWithSender(ui::Control& sender) {
    switch (sender.tag()) {
        case clearCacheRowTag:
            alertClearCache();
            break;
        case pushRowTag:
            // A settings address that does not parse leaves the tap without effect.
            if (auto url = foundation::Url::parse(ui::Application::openSettingsURLString)) {
                environment().application.openURL(*url);
            }
            break;
        default:
            foundation::Console::print("Oops");
    }
}

// The confirming action captures the image cache, the configuration service and the application,
// but not this screen. Clearing can therefore finish, and its message appear in the window, after
// the screen is dismissed. The cancel action has no handler, so nothing is cleared.
void SettingsController::alertClearCache() {
    auto alert = ui::AlertController::create("是否清除缓存", std::nullopt, ui::AlertController::Style::Alert);
    alert->addAction(ui::AlertAction::create(
        "确定", ui::AlertAction::Style::Default,
        [&images = environment().images, config = services().config,
         &application = environment().application](const ui::AlertAction&) {
            clearCaches(images, config->loadingAnimation(), [&application] { showTextInWindow(application, "清除成功"); });
        }));
    alert->addAction(ui::AlertAction::create("取消", ui::AlertAction::Style::Cancel));
    present(alert, true);
}

// Empties the image and animation caches at once, then the web engine's in two asynchronous steps;
// done is handed to the last of them and so does not run early.
void SettingsController::clearCaches(kits::ImageCache& images, LoadingAnimation& loading, std::function<void()> done) {
    images.clearMemoryCache();
    loading.clearGifCache();
    using web::WebsiteDataType;
    // Caches only: the member's cookies and the pages' storage are not what "cache" names.
    // Then the shared URL cache, which on this platform the engine keeps.
    const auto types =
        WebsiteDataType::memoryCache | WebsiteDataType::diskCache | WebsiteDataType::offlineWebApplicationCache;
    auto store = SiteDataStore::current();
    // The default time_point is the clock's epoch, so entries are removed whatever their age. The
    // callback holds the store to keep it alive for the second step, and is mutable so that done
    // can be moved on, not copied.
    store->removeData(types, std::chrono::system_clock::time_point{},
                      [store, done = std::move(done)]() mutable { store->removeAllCachedResponses(std::move(done)); });
}

// A missing entry counts as empty: "Shop" and "2.1" give "Shop 2.1", a missing name gives "2.1",
// and with both missing the label is blank.
std::string SettingsController::nameAndVersion(foundation::Bundle& bundle) {
    const std::string name = bundle.infoString("CFBundleDisplayName").value_or("");
    const std::string version = bundle.infoString("CFBundleShortVersionString").value_or("");
    // A bundle lacking one of them shows the other alone, without a stray space.
    if (name.empty() || version.empty()) return name + version;
    return name + " " + version;
}

}  // namespace QVSite
