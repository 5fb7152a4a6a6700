#include <gtk/gtk.h>

#include "WebTestSupport.h"

namespace {

using webtest::WebTest;

class EngineThemeTest : public WebTest {};

// The engine's windows read a theme of the default theme's named colors, which pages'
// controls are drawn with, and nothing of the default theme's widget rules.
TEST_F(EngineThemeTest, WidgetsGetTheDefaultThemesColorsAndNoneOfItsRules) {
    GtkWidget* button = gtk_button_new();
    g_object_ref_sink(button);
    GtkStyleContext* style = gtk_widget_get_style_context(button);

    GdkRGBA selected{};
    ASSERT_TRUE(gtk_style_context_lookup_color(style, "theme_selected_bg_color", &selected));
    EXPECT_EQ(static_cast<int>(selected.red * 255 + 0.5), 0x35);
    EXPECT_EQ(static_cast<int>(selected.green * 255 + 0.5), 0x84);
    EXPECT_EQ(static_cast<int>(selected.blue * 255 + 0.5), 0xe4);

    // The default theme gives a button a border; read whole, it would be here.
    GtkBorder border{};
    gtk_style_context_get_border(style, gtk_style_context_get_state(style), &border);
    EXPECT_EQ(border.top + border.bottom + border.left + border.right, 0);
    g_object_unref(button);
}

}  // namespace
