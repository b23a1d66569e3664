/*
 * Tells whether an X selection, named by a prefix followed by the default screen's number, has an
 * owner, and follows changes of owner. selection_owned asks through Xlib and waits for the answer.
 * SelectionOwnerQuery sends the atom request when it is made and reads the reply only in owned(),
 * so the round trip overlaps other work. SelectionWatch asks XFixes for owner notices on the root
 * window and calls back when one names its selection. The Display comes from Qt's X11 native
 * interface, and the XCB connection from x_connection.
 */
#include "platform/qt/selection_watch.h"

#include "platform/qt/x_connection.h"

#include <QByteArray>
#include <QGuiApplication>
#include <cstdint>
#include <cstring>
#include <utility>

#include <xcb/xcb.h>

// Xlib's macros (None, Bool, Status) clash with Qt's names: it comes after every Qt header.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace velunor::qt {

namespace {

// Null without a QGuiApplication or when Qt is not running on X11.
Display* x_display() {
    auto* x11 = qGuiApp == nullptr ? nullptr
                                   : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 == nullptr ? nullptr : x11->display();
}

Atom selection_atom(Display* display, const std::string& prefix) {
    const std::string selection = prefix + std::to_string(DefaultScreen(display));
    // With False, the server creates the atom if it does not exist yet.
    return XInternAtom(display, selection.c_str(), False);
}

}  // namespace

bool selection_owned(const std::string& prefix) {
    Display* display = x_display();
    // Two round trips to the server; false when there is no X display.
    return display != nullptr && XGetSelectionOwner(display, selection_atom(display, prefix)) != 0;
}

SelectionOwnerQuery::SelectionOwnerQuery(const std::string& prefix) {
    Display* display = x_display();
    xcb_connection_t* connection = x_connection();
    // connection_ stays null here, and owned() then answers false.
    if (display == nullptr || connection == nullptr) {
        return;
    }
    const std::string selection = prefix + std::to_string(DefaultScreen(display));
    atom_request_ =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(selection.size()), selection.data())
            .sequence;
    // Flushed so the request leaves now, while its reply is read only later.
    xcb_flush(connection);
    connection_ = connection;
    atom_pending_ = true;
}

SelectionOwnerQuery::~SelectionOwnerQuery() {
    // A reply that is never read is discarded so XCB does not keep it; this is skipped once the
    // application is gone.
    if (atom_pending_ && qGuiApp != nullptr) {
        xcb_discard_reply(static_cast<xcb_connection_t*>(connection_), atom_request_);
    }
}

bool SelectionOwnerQuery::owned() {
    if (connection_ == nullptr || qGuiApp == nullptr) {
        return false;
    }
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    if (atom_pending_) {
        // Cleared first, so the destructor does not discard a reply that has already been read.
        atom_pending_ = false;
        const ReplyPtr<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(connection, {atom_request_}, nullptr));
        if (reply != nullptr) {
            atom_ = reply->atom;
        }
    }
    // A failed atom reply leaves atom_ unset, and every call then answers false without asking the
    // server.
    if (atom_ == XCB_ATOM_NONE) {
        return false;
    }
    // Each call asks the owner afresh; only the atom is kept between calls.
    const ReplyPtr<xcb_get_selection_owner_reply_t> reply(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom_), nullptr));
    return reply != nullptr && reply->owner != XCB_NONE;
}

SelectionWatch::SelectionWatch(const std::string& prefix, std::function<void()> changed)
    : changed_(std::move(changed)) {
    Display* display = x_display();
    int error_base = 0;
    // Without a display or XFixes, display_ stays null, so neither the filter nor the destructor's
    // cleanup runs.
    if (display == nullptr || XFixesQueryExtension(display, &event_base_, &error_base) == 0) {
        return;
    }
    display_ = display;
    selection_ = selection_atom(display, prefix);
    // A new owner, the owner's window destroyed, or the owner's client closing each produce a
    // notice.
    select(XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
           XFixesSelectionClientCloseNotifyMask);
    qGuiApp->installNativeEventFilter(this);
}

SelectionWatch::~SelectionWatch() {
    if (display_ != nullptr && qGuiApp != nullptr) {
        qGuiApp->removeNativeEventFilter(this);
        // A mask of 0 stops the server sending this watch's notices.
        select(0);
    }
}

void SelectionWatch::select(unsigned long mask) {
    auto* display = static_cast<Display*>(display_);
    XFixesSelectSelectionInput(display, DefaultRootWindow(display), selection_, mask);
    // Flushed so the server starts or stops sending notices now, not at Xlib's next flush.
    XFlush(display);
}

bool SelectionWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
    if (type != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    constexpr uint8_t kSentByClient = 0x80;
    if ((event->response_type & ~kSentByClient) != event_base_ + XFixesSelectionNotify) {
        return false;
    }
    // An XFixes selection notify event on the wire: type, subtype, sequence number (2 bytes),
    // window, owner, then the selection's atom at byte 12.
    constexpr size_t kSelectionAt = 12;
    uint32_t selection = 0;
    std::memcpy(&selection, static_cast<const char*>(message) + kSelectionAt, sizeof selection);
    // Notices for selections that other watches follow pass through unanswered here.
    if (selection == selection_ && changed_) {
        changed_();
    }
    return false;  // Qt's own clipboard reads the same kind of event, and other watches too
}

}  // namespace velunor::qt
