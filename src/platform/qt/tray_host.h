// Which notification areas the desktop offers right now, and news of their coming and going.
#pragma once

#include <functional>
#include <memory>

namespace velunor::qt {

struct TrayHosts {
    // A StatusNotifierItem host on the session bus (the D-Bus trays of today's panels).
    bool status_notifier = false;
    // An XEmbed system tray manager on the X display.
    bool xembed = false;
    bool any() const { return status_notifier || xembed; }
    friend bool operator==(const TrayHosts&, const TrayHosts&) = default;
};

// Asks the session bus and the X server; each answer takes one round trip or two.
TrayHosts current_tray_hosts();

// Tells when a notification area may have come or gone, without asking again and again: the
// session bus reports the StatusNotifierWatcher's name changing owner and hosts registering
// with it or leaving it; the X server (XFixes) reports the owner of the XEmbed tray's selection
// changing, its window going or its client ending. `changed` runs on the window thread, once
// for news that comes together. Between news the program is not woken at all.
class TrayHostWatch {
  public:
    explicit TrayHostWatch(std::function<void()> changed);
    ~TrayHostWatch();
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace velunor::qt
