// Whether an X selection of the default screen has an owner, and news of its owner changing.
#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <string>

namespace velunor::qt {

// The selection `prefix` + the default screen's number (as the desktop's managers name theirs:
// _NET_SYSTEM_TRAY_S0, _NET_WM_CM_S0) has an owner. One round trip; false off X.
bool selection_owned(const std::string& prefix);

// The same question asked in two steps, so that the wait for the selection's atom overlaps other
// work: made, it sends the atom's request; owned() then waits for that answer (long there by
// then), asks for the owner and waits for it. False off X.
class SelectionOwnerQuery {
  public:
    explicit SelectionOwnerQuery(const std::string& prefix);
    ~SelectionOwnerQuery();
    SelectionOwnerQuery(const SelectionOwnerQuery&) = delete;
    SelectionOwnerQuery& operator=(const SelectionOwnerQuery&) = delete;

    bool owned();

  private:
    void* connection_ = nullptr;  // Qt's xcb connection
    unsigned int atom_request_ = 0;
    bool atom_pending_ = false;
    uint32_t atom_ = 0;
};

// Tells when the owner of the selection `prefix` + the default screen's number changes, its
// window goes or its client ends, as the X server's XFixes extension reports it: the news comes
// with the events Qt reads anyway, and between news the program is not woken at all. `changed`
// runs on the window thread. Off X, or without XFixes, it never runs.
class SelectionWatch final : public QAbstractNativeEventFilter {
  public:
    SelectionWatch(const std::string& prefix, std::function<void()> changed);
    ~SelectionWatch() override;
    SelectionWatch(const SelectionWatch&) = delete;
    SelectionWatch& operator=(const SelectionWatch&) = delete;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    void select(unsigned long mask);

    std::function<void()> changed_;
    void* display_ = nullptr;  // Xlib's Display, kept out of this header with its macros
    int event_base_ = 0;
    unsigned long selection_ = 0;
};

}  // namespace velunor::qt
