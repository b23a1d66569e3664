// A window's transparency: its constant alpha, its colour key (kept up to date as its controls
// change), click-through, and text drawn without anti-aliasing over the key. Where a compositing
// manager runs, a colour-keyed window is translucent (translucent_window); where none does, it is
// shaped (colour_key).
#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>

#include "platform/qt/clock_windows.h"
#include "platform/qt/colour_key.h"
#include "platform/qt/form_builder.h"
#include "platform/qt/translucent_window.h"
#include "platform/toolkit.h"

namespace velunor::qt {

class WindowShapes {
  public:
    // Applies the transparency to the window; its controls are those of `controls`.
    void apply(WindowId id, QWidget* window, const Transparency& transparency,
               ControlAdapters& controls);
    // The control's look has changed at its current place.
    void reshape(QWidget* control);
    // The whole window's look has changed (its size, its background).
    void invalidate_all(WindowId id);
    // Applies the collected changes now: the first frame on the screen is already keyed.
    void update_now(WindowId id);
    // The window is going.
    void forget(WindowId id);
    void clear();
    // A compositing manager has started or stopped: colour-keyed windows change their design,
    // on a new native window, keeping their controls and whatever they show.
    void set_composited(bool composited);

  private:
    static size_t index(WindowId id) { return id == WindowId::main ? 0 : 1; }
    // Shows the clock by windows of its own, leaving it out of the main window's shape. The
    // windows are brought up to date with the label when the window is next updated, as it is
    // before it is shown: the texts the program sets until then are drawn once, not each.
    void stand_in_for_clock(QWidget* label, QRgb key, bool click_through);
    // Brings the clock's windows up to date, if they wait for it.
    void sync_waiting_clock();
    // The clock is drawn by the main window again.
    void drop_clock();

    std::array<std::unique_ptr<ColourKeyShape>, 2> shapes_{};
    std::array<std::unique_ptr<TranslucentKeyWindow>, 2> translucent_{};
    std::array<QPointer<QWidget>, 2> windows_{};
    // What each window was last given, to give it again when the design changes.
    std::array<std::optional<Transparency>, 2> given_{};
    ControlAdapters* controls_ = nullptr;
    bool composited_ = false;
    std::unique_ptr<ClockWindows> clock_;
    bool clock_waits_ = false;  // made, not yet brought up to date with the label
};

}  // namespace velunor::qt
