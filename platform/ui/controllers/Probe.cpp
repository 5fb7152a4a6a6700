/*
 * Turns a view found in the tree under `root_` into simulated input. Searches walk that tree and
 * prefer the match drawn last; taps, long presses and swipes then go through `landingView`, which
 * hit-tests the middle of the view so that a covering view blocks them. `touch` carries a tap
 * upwards from the view that was hit, offering it to text views, controls and cells before any
 * gesture recogniser. Steps that can move the focus end with a keyboard sync. The presentation
 * queries start from the window of `root_` and come back empty when there is no window.
 */
#include "ui/controllers/Probe.h"

#include "ui/controllers/AlertController.h"
#include "ui/controllers/Application.h"
#include "ui/controls/Button.h"
#include "ui/views/CollectionView.h"
#include "ui/views/CollectionViewCell.h"
#include "ui/controls/Keyboard.h"
#include "ui/views/Label.h"
#include "ui/controls/LongPressGestureRecognizer.h"
#include "ui/controllers/NavigationController.h"
#include "ui/controls/PanGestureRecognizer.h"
#include "ui/views/ScrollView.h"
#include "ui/controllers/Snapshot.h"
#include "ui/views/TableView.h"
#include "ui/views/TableViewCell.h"
#include "ui/controls/TapGestureRecognizer.h"
#include "ui/controls/TextField.h"
#include "ui/controls/TextView.h"
#include "ui/controllers/ViewController.h"
#include "ui/controllers/Window.h"

namespace ui {

namespace {

// Shown on screen: the view and every ancestor are not hidden and not transparent.
bool isVisible(const View& view) {
    for (const View* v = &view; v; v = v->superview().get()) {
        // Each alpha is compared on its own and not multiplied with those above it: a view at 1
        // inside a parent at 0 is out, while 0.5 inside 0.5 passes.
        if (v->isHidden() || v->alpha() < 0.01) return false;
    }
    return true;
}

// The view a touch on the middle of `view` lands on: inside `view` when it takes
// touches; when it takes none itself (a label), the ancestor under it that does.
// Null when the view is not shown or something else covers that point.
std::shared_ptr<View> landingView(const std::shared_ptr<View>& view) {
    if (!view || !isVisible(*view)) return nullptr;
    auto root = view->rootView();
    // The hit test starts at the root, so the point must be in the root's coordinates; starting
    // lower would miss siblings of an ancestor that cover the view.
    Point point = view->convertPointTo(view->bounds().center(), root.get());
    auto hit = root->hitTest(point);
    if (!hit) return nullptr;
    // A child may be the view actually hit, for instance an image inside a cell, and that still
    // counts as landing on `view`. A hit outside its subtree means something covers the middle.
    if (view->canReceiveTouches()) return hit->isDescendantOf(view.get()) ? hit : nullptr;
    if (!view->isUserInteractionEnabled() && view->isDescendantOf(hit.get())) return hit;
    // A finger on a label lands on what lies under the label in the same parent, such as
    // a cell's background: the touch is the parent's still.
    auto parent = view->superview();
    if (!view->isUserInteractionEnabled() && parent && hit->isDescendantOf(parent.get())) return hit;
    return nullptr;
}

}  // namespace

Probe Probe::keyWindow() { return Probe(Application::shared().keyWindow()); }

std::optional<std::string> Probe::textOf(const View& view) {
    if (auto label = dynamic_cast<const Label*>(&view)) return label->text();
    if (auto button = dynamic_cast<const Button*>(&view)) return button->currentTitle();
    if (auto field = dynamic_cast<const TextField*>(&view)) {
        // An empty field answers with its placeholder, so a search by placeholder stops matching
        // once something has been typed.
        return field->text().empty() ? field->placeholder() : field->text();
    }
    return std::nullopt;
}

std::vector<std::shared_ptr<View>> Probe::findAllByText(const std::string& text) const {
    std::vector<std::shared_ptr<View>> found;
    for (const auto& view : findAll<View>()) {
        // An empty optional is unequal to any string, so views without text are dropped here even
        // when `text` is empty.
        if (textOf(*view) != text) continue;
        // A control's own title label stands for the control.
        bool partOfControl = false;
        // The walk goes past unrelated ancestors up to the root. A label "OK" inside a button
        // titled "OK" is dropped and the button kept; the same label inside a button titled "Save"
        // stays in the result.
        for (auto v = view->superview(); v && !partOfControl; v = v->superview()) {
            partOfControl = dynamic_cast<const Control*>(v.get()) && textOf(*v) == text;
        }
        if (!partOfControl) found.push_back(view);
    }
    return found;
}

std::shared_ptr<View> Probe::findByText(const std::string& text) const {
    auto all = findAllByText(text);
    // Going backwards meets the views drawn last first. A hidden match is passed over and does not
    // end the search, and a match may still be covered, which `tap` finds out later.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (isVisible(**it)) return *it;
    }
    return nullptr;
}

std::shared_ptr<View> Probe::findByAccessibilityLabel(const std::string& label) const {
    auto all = findAll<View>();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if ((*it)->accessibilityLabel() == label && isVisible(**it)) return *it;
    }
    return nullptr;
}

bool Probe::tap(const std::shared_ptr<View>& view) const {
    // A failed search arrives here as null and comes back as null, which is why `tapText` and
    // `tapAccessibilityLabel` can pass their result on unchecked.
    auto hit = landingView(view);
    if (!hit) return false;
    return touch(hit, hit->convertPointTo(hit->bounds().center(), nullptr));
}

bool Probe::touch(const std::shared_ptr<View>& hit, Point pointInWindow) {
    if (!hit) return false;
    // A control under the finger takes the whole touch; so does a table's or a
    // collection's cell, unless something inside it listens for taps itself, and an
    // editable text view, which takes the focus.
    bool listenerBelow = false;
    // This first climb settles who owns the touch, before any recogniser runs. A control further
    // up therefore wins over a tap recogniser on a view inside it; only cells give way to such a
    // listener.
    for (auto v = hit; v; v = v->superview()) {
        if (auto textView = std::dynamic_pointer_cast<TextView>(v); textView && textView->isEditable()) {
            textView->becomeFirstResponder();
            Keyboard::shared().sync();
            return true;
        }
        if (auto control = std::dynamic_pointer_cast<Control>(v)) {
            // A disabled control ends the touch: nothing above it is tried and no recogniser
            // fires.
            if (!control->isEnabled()) return false;
            bool tapped = control->tap();
            if (tapped && control->canBecomeFirstResponder()) control->becomeFirstResponder();
            Keyboard::shared().sync();
            return tapped;
        }
        // The recognisers of `v` are added to `listenerBelow` only after this test, so a tap
        // recogniser on the cell itself does not stop the selection, while one on a view inside
        // the cell does. When selection fails, the climb goes on.
        if (!listenerBelow && selectCell(v)) {
            Keyboard::shared().sync();
            return true;
        }
        for (const auto& recognizer : v->gestureRecognizers()) {
            listenerBelow |= std::dynamic_pointer_cast<TapGestureRecognizer>(recognizer) && recognizer->isEnabled();
        }
    }
    TouchSet touches{{hit, pointInWindow}};
    // Delivered before the recognisers, and only when no text view, control or cell has taken the
    // touch.
    ViewController::deliverTouchesBegan(hit, touches);
    for (auto v = hit; v; v = v->superview()) {
        for (const auto& recognizer : v->gestureRecognizers()) {
            auto tapRecognizer = std::dynamic_pointer_cast<TapGestureRecognizer>(recognizer);
            // A recogniser that declines leaves the search running, so a later one on the same
            // view or an ancestor can still fire.
            if (tapRecognizer && tapRecognizer->isEnabled() && tapRecognizer->recognize()) {
                Keyboard::shared().sync();
                return true;
            }
        }
    }
    Keyboard::shared().sync();
    // The touch was delivered, so the result is true even when no recogniser fired.
    return true;
}

bool Probe::selectCell(const std::shared_ptr<View>& view) {
    if (auto cell = std::dynamic_pointer_cast<TableViewCell>(view)) {
        for (auto v = cell->superview(); v; v = v->superview()) {
            if (auto table = std::dynamic_pointer_cast<TableView>(v)) {
                // The nearest enclosing table decides alone. If it has no index path for the cell
                // the result is false, and tables further out are not asked.
                auto indexPath = table->indexPathForCell(*cell);
                return indexPath && table->tapRow(*indexPath);
            }
        }
    }
    if (auto cell = std::dynamic_pointer_cast<CollectionViewCell>(view)) {
        for (auto v = cell->superview(); v; v = v->superview()) {
            if (auto collection = std::dynamic_pointer_cast<CollectionView>(v)) {
                auto indexPath = collection->indexPathForCell(*cell);
                return indexPath && collection->tapItem(*indexPath);
            }
        }
    }
    return false;
}

bool Probe::tapText(const std::string& text) const { return tap(findByText(text)); }

bool Probe::tapAccessibilityLabel(const std::string& label) const { return tap(findByAccessibilityLabel(label)); }

bool Probe::longPress(const std::shared_ptr<View>& view) const {
    auto hit = landingView(view);
    if (!hit) return false;
    return LongPressGestureRecognizer::simulateLongPress(hit) > 0;
}

bool Probe::swipe(const std::shared_ptr<View>& view, Point translation) const {
    auto hit = landingView(view);
    if (!hit) return false;
    return PanGestureRecognizer::simulatePan(hit, translation);
}

bool Probe::type(const std::shared_ptr<View>& textField, const std::string& text) const {
    auto field = std::dynamic_pointer_cast<TextField>(textField);
    // The field is focused directly, with no hit test as in `tap`.
    if (!field || !field->canReceiveTouches()) return false;
    bool focused = field->becomeFirstResponder();
    Keyboard::shared().sync();
    // Nothing is typed when the field refuses the focus, though the keyboard has been synced by
    // then.
    return focused && field->type(text);
}

bool Probe::pressReturn(const std::shared_ptr<View>& textField) const {
    auto field = std::dynamic_pointer_cast<TextField>(textField);
    if (!field) return false;
    bool handled = field->pressReturn();
    Keyboard::shared().sync();
    return handled;
}

bool Probe::scrollToPage(const std::shared_ptr<ScrollView>& scrollView, int page) const {
    return scrollView && scrollView->canReceiveTouches() && scrollView->scrollToPage(page);
}

std::shared_ptr<Window> Probe::window() const { return root_ ? root_->window<Window>() : nullptr; }

std::shared_ptr<ViewController> Probe::presentedViewController() const {
    auto w = window();
    if (!w) return nullptr;
    auto list = w->presentedViewControllers();
    return list.empty() ? nullptr : list.back();
}

std::shared_ptr<ViewController> Probe::topViewController() const {
    auto w = window();
    return w ? w->topViewController() : nullptr;
}

std::shared_ptr<ViewController> Probe::visibleViewController(const NavigationController& navigation) {
    return navigation.visibleViewController();
}

std::vector<Probe::AlertInfo> Probe::alerts() const {
    std::vector<AlertInfo> list;
    auto w = window();
    if (!w) return list;
    for (const auto& controller : w->presentedViewControllers()) {
        auto alert = std::dynamic_pointer_cast<AlertController>(controller);
        if (!alert) continue;
        AlertInfo info{alert->alertTitle(), alert->message(), {}, alert};
        // An untitled action adds an empty string, so positions in `actionTitles` match those in
        // the controller's `actions()`.
        for (const auto& action : alert->actions()) info.actionTitles.push_back(action->title().value_or(""));
        list.push_back(std::move(info));
    }
    return list;
}

std::string Probe::dump() const { return root_ ? dumpTree(*root_) : std::string(); }

}  // namespace ui
