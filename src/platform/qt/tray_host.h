// Which notification areas the desktop offers right now.
#pragma once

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

}  // namespace velunor::qt
