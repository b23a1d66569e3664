// The clock's windows among the others on the screen: their place, their stacking right above
// the large window's frame, their mapping, and the pointer events they hand on to it.
#include "platform/qt/clock_windows.h"
#include "platform/qt/x_connection.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QWindow>
#include <algorithm>
#include <vector>

namespace velunor::qt {

namespace {

// Hands a pointer event on one of the clock's windows on to the large window, as if it had
// happened there: the fields named alike sit alike in every one of these events.
template <typename Event>
void hand_on(Event* event, uint32_t window, QPoint offset) {
    event->event = window;
    event->child = XCB_NONE;
    event->event_x = static_cast<int16_t>(event->event_x + offset.x());
    event->event_y = static_cast<int16_t>(event->event_y + offset.y());
}

// Whether the event is the news of one of the window's children (a child created, configured,
// mapped, unmapped, reparented, moved by gravity, restacked or destroyed) told to that window.
// These events share their layout up to the child: the window told, then the child.
bool news_of_a_child(const xcb_generic_event_t* event, xcb_window_t parent) {
    switch (event->response_type & 0x7f) {
        case XCB_CREATE_NOTIFY:
        case XCB_DESTROY_NOTIFY:
        case XCB_UNMAP_NOTIFY:
        case XCB_MAP_NOTIFY:
        case XCB_REPARENT_NOTIFY:
        case XCB_CONFIGURE_NOTIFY:
        case XCB_GRAVITY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY: {
            const auto* news = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            return news->event == parent && news->window != parent;
        }
        default:
            return false;
    }
}

}  // namespace

void ClockWindows::place(Cell& cell, const QRect& box) {
    cell.box = box;
    const QPoint at = window_->mapToGlobal(box.topLeft());
    const uint32_t values[] = {static_cast<uint32_t>(at.x()), static_cast<uint32_t>(at.y()),
                               static_cast<uint32_t>(box.width()),
                               static_cast<uint32_t>(box.height())};
    xcb_configure_window(static_cast<xcb_connection_t*>(connection_), cell.window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
}

bool ClockWindows::shown() const {
    return window_ != nullptr && label_ != nullptr && window_->isVisible() &&
           label_->isVisibleTo(window_) && frame_mapped_;
}

void ClockWindows::sync_mapping() {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    const bool show = shown();
    bool mapped = false;
    for (Cell& cell : cells_) {
        // An empty shape would mean no shape at all to X: a cell with nothing to show is unmapped.
        const bool wanted = show && !cell.shape.isEmpty();
        if (wanted != cell.mapped) {
            cell.mapped = wanted;
            if (wanted) {
                xcb_map_window(connection, cell.window);
                mapped = true;
            } else {
                xcb_unmap_window(connection, cell.window);
            }
        }
    }
    if (mapped) {
        restack();
    }
    sync_backdrop();
}

void ClockWindows::place_backdrop() {
    if (backdrop_ == 0 || window_ == nullptr) {
        return;
    }
    const QRect box(window_->mapToGlobal(label_box_.topLeft()), label_box_.size());
    if (box == backdrop_box_ || box.isEmpty()) {
        return;
    }
    backdrop_box_ = box;
    const uint32_t values[] = {static_cast<uint32_t>(box.x()), static_cast<uint32_t>(box.y()),
                               static_cast<uint32_t>(box.width()),
                               static_cast<uint32_t>(box.height())};
    xcb_configure_window(static_cast<xcb_connection_t*>(connection_), backdrop_,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    check_beneath_soon();
}

void ClockWindows::check_beneath_soon() {
    // Once for a burst of news (a window dragged sends many), when control is back in the loop.
    if (backdrop_ != 0 && !beneath_check_.isActive()) {
        beneath_check_.start();
    }
}

void ClockWindows::check_beneath() {
    beneath_bare_ = false;
    if (backdrop_ == 0 || frame_ == 0 || backdrop_box_.isEmpty()) {
        sync_backdrop();
        return;
    }
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    const ReplyPtr<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, root_), nullptr));
    if (tree == nullptr) {
        sync_backdrop();
        return;
    }
    // The root's children from the bottom up: those below the frame lie beneath the label.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    const auto ours = [this](xcb_window_t window) {
        return window == backdrop_ || std::any_of(cells_.begin(), cells_.end(), [&](const Cell& c) {
                   return c.window == window;
               });
    };
    std::vector<xcb_window_t> below;
    bool frame_found = false;
    for (int i = 0; i < count && !frame_found; ++i) {
        frame_found = children[i] == frame_;
        if (!frame_found && !ours(children[i])) {
            below.push_back(children[i]);
        }
    }
    if (!frame_found) {
        sync_backdrop();
        return;
    }
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (const xcb_window_t window : below) {
        attributes.push_back(xcb_get_window_attributes(connection, window));
        geometries.push_back(xcb_get_geometry(connection, window));
    }
    bool bare = true;
    for (size_t i = 0; i < below.size(); ++i) {
        const ReplyPtr<xcb_get_window_attributes_reply_t> attribute(
            xcb_get_window_attributes_reply(connection, attributes[i], nullptr));
        const ReplyPtr<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection, geometries[i], nullptr));
        if (attribute == nullptr || geometry == nullptr ||
            attribute->map_state != XCB_MAP_STATE_VIEWABLE ||
            attribute->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
            continue;
        }
        const int border = 2 * geometry->border_width;
        if (QRect(geometry->x, geometry->y, geometry->width + border, geometry->height + border)
                .intersects(backdrop_box_)) {
            bare = false;
        }
    }
    beneath_bare_ = bare;
    sync_backdrop();
}

void ClockWindows::sync_backdrop() {
    if (backdrop_ == 0) {
        return;
    }
    const bool wanted =
        beneath_bare_ && shown() &&
        std::any_of(cells_.begin(), cells_.end(), [](const Cell& cell) { return cell.mapped; });
    if (wanted == backdrop_mapped_) {
        return;
    }
    backdrop_mapped_ = wanted;
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    if (wanted) {
        xcb_map_window(connection, backdrop_);
        restack();
    } else {
        xcb_unmap_window(connection, backdrop_);
    }
}

void ClockWindows::find_frame() {
    frame_ = 0;
    if (window_ == nullptr || !window_->testAttribute(Qt::WA_WState_Created)) {
        return;
    }
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    auto window = static_cast<xcb_window_t>(window_->winId());
    // The window manager's frame is the window's ancestor that is a child of the root.
    for (int depth = 0; depth < 16; ++depth) {
        const ReplyPtr<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (tree == nullptr) {
            return;
        }
        if (tree->parent == tree->root || tree->parent == XCB_NONE) {
            break;
        }
        window = tree->parent;
    }
    frame_ = window;
    const ReplyPtr<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, frame_), nullptr));
    frame_mapped_ = attributes == nullptr || attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

void ClockWindows::restack() {
    auto* connection = static_cast<xcb_connection_t*>(connection_);
    for (const Cell& cell : cells_) {
        if (frame_ != 0) {
            const uint32_t values[] = {frame_, XCB_STACK_MODE_ABOVE};
            xcb_configure_window(connection, cell.window,
                                 XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        } else {
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(connection, cell.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
    }
    if (backdrop_ != 0 && frame_ != 0) {
        const uint32_t values[] = {frame_, XCB_STACK_MODE_BELOW};
        xcb_configure_window(connection, backdrop_,
                             XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
}

bool ClockWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        switch (event->type()) {
            case QEvent::Move:
                for (Cell& cell : cells_) {
                    place(cell, cell.box);
                }
                place_backdrop();
                xcb_flush(static_cast<xcb_connection_t*>(connection_));
                break;
            case QEvent::Show:
                find_frame();
                sync_mapping();
                check_beneath_soon();
                xcb_flush(static_cast<xcb_connection_t*>(connection_));
                break;
            case QEvent::Hide:
                sync_mapping();
                xcb_flush(static_cast<xcb_connection_t*>(connection_));
                break;
            default:
                break;
        }
    }
    return QObject::eventFilter(watched, event);
}

bool ClockWindows::nativeEventFilter(const QByteArray& type, void* message, qintptr* /*result*/) {
    if (type != "xcb_generic_event_t" || window_ == nullptr ||
        !window_->testAttribute(Qt::WA_WState_Created)) {
        return false;
    }
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const auto ours = [this](xcb_window_t window) -> const Cell* {
        for (const Cell& cell : cells_) {
            if (cell.window == window) {
                return &cell;
            }
        }
        return nullptr;
    };
    const auto panel = static_cast<xcb_window_t>(window_->winId());
    switch (event->response_type & 0x7f) {
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            auto* press = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (const Cell* cell = ours(press->event)) {
                hand_on(press, panel, cell->box.topLeft());
            }
            break;
        }
        case XCB_MOTION_NOTIFY: {
            auto* motion = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            if (const Cell* cell = ours(motion->event)) {
                hand_on(motion, panel, cell->box.topLeft());
            }
            break;
        }
        case XCB_ENTER_NOTIFY:
        case XCB_LEAVE_NOTIFY: {
            auto* crossing = reinterpret_cast<xcb_enter_notify_event_t*>(event);
            if (const Cell* cell = ours(crossing->event)) {
                hand_on(crossing, panel, cell->box.topLeft());
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            // The frame restacked or moved, or another window put directly above it.
            if (configure->event == root_ && frame_ != 0 &&
                (configure->window == frame_ ||
                 (configure->above_sibling == frame_ && ours(configure->window) == nullptr))) {
                restack();
                xcb_flush(static_cast<xcb_connection_t*>(connection_));
            }
            break;
        }
        case XCB_MAP_NOTIFY:
        case XCB_UNMAP_NOTIFY: {
            const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            if (map->event == root_ && map->window == frame_ && frame_ != 0) {
                frame_mapped_ = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                sync_mapping();
                xcb_flush(static_cast<xcb_connection_t*>(connection_));
            }
            break;
        }
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (reparent->window == panel && reparent->event == panel) {
                find_frame();
                sync_mapping();
                restack();
                check_beneath_soon();
                xcb_flush(static_cast<xcb_connection_t*>(connection_));
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            // A new desktop background is announced on the root window's properties; the
            // backdrop is painted again from it.
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == root_ && backdrop_mapped_) {
                xcb_clear_area(static_cast<xcb_connection_t*>(connection_), 0, backdrop_, 0, 0, 0,
                               0);
                xcb_flush(static_cast<xcb_connection_t*>(connection_));
            }
            break;
        }
        default:
            break;
    }
    // Any other window made, moved, restacked, shown or hidden may now lie beneath the label,
    // or no longer.
    if (news_of_a_child(event, root_)) {
        const auto* news = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
        if (news->window != backdrop_ && ours(news->window) == nullptr) {
            check_beneath_soon();
        }
    }
    // The root window's news of its children is asked for here alone: Qt takes a change among
    // them for a change of the screen and asks the server about its outputs again, a dozen round
    // trips for each move of a clock's window. So that news stops here.
    return (root_mask_before_ & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) == 0 &&
           news_of_a_child(event, root_);
}

}  // namespace velunor::qt
