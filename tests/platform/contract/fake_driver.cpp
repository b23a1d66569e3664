// The contract's driver for the fake toolkit: no display and no loop, so the work runs at once,
// message boxes and menus are answered from the fake's script, and the rows that need a
// keyboard, pixels or a screen reader are skipped.
#include <algorithm>

#include "contract_fixture.h"
#include "fake_toolkit.h"
#include "platform/forms.h"

namespace velunor::testing {
namespace {

// Drives a FakeToolkit it owns, all on the calling thread: each action runs at once and then lets
// the fake idle, and box and menu answers are queued on the fake before the action that opens
// them.
class FakeDriver final : public ContractDriver {
  public:
    std::string backend() const override { return "fake"; }

    // A reason means the rows needing that ability are skipped; nullopt means they run, as for
    // screen changes and alpha here. The return after the switch covers a value outside the listed
    // enumerators.
    std::optional<std::string> lacks(Lack what) const override {
        switch (what) {
            case Lack::keyboard:
                return "the fake has no keyboard focus nor keys; its tests click and type text";
            case Lack::input_rules:
                return "the fake keeps whatever text is typed: it applies no input rules";
            case Lack::pixels:
                return "the fake draws nothing";
            case Lack::accessibility:
                return "the fake has no screen reader to ask";
            case Lack::tray_host:
                return "the fake reports a notification area only when a test tells it to";
            case Lack::screen_change:
            case Lack::alpha:
                return std::nullopt;
        }
        return std::nullopt;
    }

    Toolkit& toolkit() override { return fake_; }

    // The handler is set before the main window is made so events from its creation reach it, and
    // cleared last so the fake keeps no pointer to the caller's handler once run returns; each
    // idle lets queued work finish before the row starts and after the window goes.
    void run(EventHandler& handler, const std::function<void()>& row) override {
        fake_.set_event_handler(&handler);
        fake_.create_main_window();
        fake_.idle();
        row();
        fake_.destroy_window(WindowId::main);
        fake_.idle();
        fake_.set_event_handler(nullptr);
    }

    void ui(const std::function<void()>& work) override {
        work();
        fake_.idle();
    }

    void in_edit_window(const std::function<void()>& inside,
                        const std::function<void()>& returned) override {
        // Queued before open_modal is called; the script holds `inside` by reference, so it is
        // only valid while in_edit_window is running, and it idles first so pending work is done
        // before `inside` looks.
        fake_.modal_scripts.emplace_back([&inside](FakeToolkit& fake) {
            fake.idle();
            inside();
        });
        ui([&] {
            fake_.open_modal(WindowId::edit);
            returned();
        });
    }

    BoxSeen answer_box(BoxAction action, const std::function<void()>& opens) override {
        // The queued answer is true for ok_button and enter, and false for cancel_button, escape
        // and close.
        fake_.message_answers.push_back(action == BoxAction::ok_button ||
                                        action == BoxAction::enter);
        // Only a box added by `opens` counts: with 2 messages before and 3 after, the third is
        // read; an older box is never reported.
        const size_t before = fake_.messages.size();
        ui(opens);
        BoxSeen box;
        if (fake_.messages.size() > before) {
            box.shown = true;
            std::string text = fake_.messages.back().text;
            // Carriage returns are dropped, so a break written as \r\n reads as \n.
            std::erase(text, '\r');
            box.text = text;
            box.caption = fake_.messages.back().caption;
        }
        // Cleared so an answer no box took is not used by the next call.
        fake_.message_answers.clear();
        return box;
    }

    MenuSeen answer_menu(std::optional<MenuEntryId> entry,
                         const std::function<void()>& opens) override {
        fake_.menu_choices.push_back(entry);
        const size_t before = fake_.menus.size();
        ui(opens);
        MenuSeen menu;
        if (fake_.menus.size() > before) {
            const ShownMenu& shown = fake_.menus.back();
            menu.shown = true;
            menu.at = shown.at;
            // Rows follow the order of visible_entries, each taking the text of every form row
            // with that entry; an entry the form lacks adds no row.
            for (const MenuEntryId e : shown.visible_entries) {
                for (const MenuEntryForm& row : form::menu(shown.menu)) {
                    if (row.entry == e) {
                        menu.rows.emplace_back(row.text);
                    }
                }
            }
            // Opened from the keyboard, the first row is active; opened by mouse, or with no rows,
            // none is.
            if (shown.opening == MenuOpening::keyboard && !menu.rows.empty()) {
                menu.active = menu.rows.front();  // as the toolkit contract has it
            }
        }
        fake_.menu_choices.clear();
        return menu;
    }

    // The rows that use these skip on the fake first.
    void focus(ControlId /*control*/) override {}
    std::optional<ControlId> focused() override { return std::nullopt; }
    void type(const std::string& /*text*/) override {}
    void press(Key /*key*/) override {}
    AccessibleInfo accessible(ControlId /*control*/) override { return {}; }
    AccessibleInfo accessible(WindowId /*window*/) override { return {}; }
    bool pixel_shown(WindowId /*window*/, Point /*at*/) override { return false; }

    void click(ControlId button) override { fake_.click(button); }
    void click_entry(int32_t index) override { fake_.select(index); }

    Rect work_area() override { return fake_.primary_screen_geometry(); }

    void change_screen(int width, int height) override {
        fake_.screen_width = width;
        fake_.screen_height = height;
        fake_.screen_changed();
    }

    Rect placed(WindowId window) override { return fake_.window_geometry(window); }

    int alpha(WindowId window) override {
        const std::optional<Transparency>& t = fake_.window(window).transparency;
        // Opaque 255 unless a transparency is set and uses alpha: {use_alpha false, alpha 128}
        // still gives 255.
        return t && t->use_alpha ? t->alpha : 255;
    }

  private:
    FakeToolkit fake_;
};

}  // namespace

std::unique_ptr<ContractDriver> make_driver() {
    return std::make_unique<FakeDriver>();
}

VELUNOR_CONTRACT_BACKEND("fake");

}  // namespace velunor::testing
