// The X server connection Qt reads from, and replies of xcb that free themselves.
#pragma once

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace velunor::qt {

// The connection to the X server, or null on another windowing system or once the application
// has gone.
inline xcb_connection_t* x_connection() {
    const auto* x11 = qGuiApp == nullptr
                          ? nullptr
                          : qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

// xcb hands its replies over to be freed with free().
template <typename Reply>
struct FreeReply {
    void operator()(Reply* reply) const { free(reply); }  // NOLINT(cppcoreguidelines-no-malloc)
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply<Reply>>;

}  // namespace velunor::qt
