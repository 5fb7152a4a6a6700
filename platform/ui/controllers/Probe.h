#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/views/View.h"

namespace ui {

class AlertController;
class NavigationController;
class ScrollView;
class ViewController;
class Window;

// Drives an interface from a test as a person would: finds views by what
// they show, taps them where they are on screen (so whatever covers them
// takes the touch), types, scrolls, and reads what is presented.
class Probe {
public:
    struct AlertInfo {
        std::optional<std::string> title;
        std::optional<std::string> message;
        std::vector<std::string> actionTitles;
        std::shared_ptr<AlertController> controller;
    };

    // Usually a window; any view works for finding and tapping.
    explicit Probe(std::shared_ptr<View> root) : root_(std::move(root)) {}
    // The application's key window (an empty probe when there is none).
    static Probe keyWindow();

    const std::shared_ptr<View>& root() const { return root_; }

    // What a view shows as text: a label's text, a button's current title, a
    // text field's text or else its placeholder; nullopt for other views.
    static std::optional<std::string> textOf(const View& view);

    // Every view of class T in the tree, depth first in drawing order.
    template <class T>
    std::vector<std::shared_ptr<T>> findAll() const {
        std::vector<std::shared_ptr<T>> found;
        if (root_) collect<T>(root_, found);
        return found;
    }
    // Views showing exactly `text`, depth first in drawing order.
    std::vector<std::shared_ptr<View>> findAllByText(const std::string& text) const;
    // The visible view showing `text` that is drawn on top; null when none.
    std::shared_ptr<View> findByText(const std::string& text) const;
    std::shared_ptr<View> findByAccessibilityLabel(const std::string& label) const;

    // A finger down and up on the middle of `view`. The touch goes to what
    // is hit there: a control under it is tapped; an editable text view under it
    // takes the focus; otherwise the touch goes up the responder chain
    // (touchesBegan) and the first tap recogniser on the hit view or an ancestor fires. False when the view cannot take
    // touches or something else covers that point.
    bool tap(const std::shared_ptr<View>& view) const;
    // The same for a finger on `hit`, the view hit at `pointInWindow`: a control or a
    // table's or collection's cell under it takes the touch (the cell selects its row or
    // item); else touchesBegan and the first tap recogniser, as above.
    static bool touch(const std::shared_ptr<View>& hit, Point pointInWindow);
    bool tapText(const std::string& text) const;
    bool tapAccessibilityLabel(const std::string& label) const;
    // Began then ended on the first long-press recogniser of the view or an ancestor.
    bool longPress(const std::shared_ptr<View>& view) const;
    // A finger dragged from the middle of `view` by `translation`, heard by the first
    // pan recogniser on the view under the finger or an ancestor.
    bool swipe(const std::shared_ptr<View>& view, Point translation) const;
    // Focuses a text field and types into it through its delegate.
    bool type(const std::shared_ptr<View>& textField, const std::string& text) const;
    bool pressReturn(const std::shared_ptr<View>& textField) const;
    bool scrollToPage(const std::shared_ptr<ScrollView>& scrollView, int page) const;

    // The top-most controller presented in the probed window; null when none.
    std::shared_ptr<ViewController> presentedViewController() const;
    // The top-most presented controller, else the window's root.
    std::shared_ptr<ViewController> topViewController() const;
    // What the navigation controller shows: its visible controller.
    static std::shared_ptr<ViewController> visibleViewController(const NavigationController& navigation);
    // The alerts presented in the probed window, bottom to top.
    std::vector<AlertInfo> alerts() const;

    std::string dump() const;

private:
    template <class T>
    static void collect(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<T>>& found) {
        if (auto match = std::dynamic_pointer_cast<T>(view)) found.push_back(match);
        for (const auto& subview : view->subviews()) collect<T>(subview, found);
    }
    std::shared_ptr<Window> window() const;
    // Selects the row or item of `view` when it is a cell of a table or collection.
    static bool selectCell(const std::shared_ptr<View>& view);

    std::shared_ptr<View> root_;
};

}  // namespace ui
