// The object of ours that answers a screen reader for a window's client area and its children
// (accessibility.h): the IAccessible interface over an AccessibleSource.
#include <windows.h>

#include <oleacc.h>

#include <utility>

#include "platform/win32/accessibility.h"
#include "platform/win32/system_library.h"

namespace velunor::win32 {

namespace {

// A child's number as MSAA counts them: 1 for the first child, CHILDID_SELF (0) for the object.
constexpr LONG kSelf = CHILDID_SELF;

// oleacc and oleaut32 are loaded when a screen reader first asks: most starts never need them.
HRESULT object_from_window(HWND window, DWORD object, REFIID riid, void** out) {
    // A null function, when the library or its export cannot be had, makes get_accParent and
    // get_accChild fail with E_FAIL instead of calling through a null pointer.
    auto* const from_window = system_function_as<decltype(AccessibleObjectFromWindow)>(
        L"oleacc.dll", "AccessibleObjectFromWindow");
    return from_window == nullptr ? E_FAIL : from_window(window, object, riid, out);
}

// What VariantInit does: an empty variant.
void empty_variant(VARIANT* v) {
    *v = VARIANT{};
    // The zeroed variant already holds VT_EMPTY (0); setting it again keeps the empty state
    // explicit for callers that read the variant after a failure.
    v->vt = VT_EMPTY;
}

// MSAA passes child numbers, roles and states as VT_I4 variants; long_variant(3), for example,
// names the third child.
VARIANT long_variant(LONG value) {
    VARIANT v;
    empty_variant(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

// The length is passed explicitly, so the text is copied as counted. A null result, when oleaut32
// or the allocation fails, is what text_of turns into E_OUTOFMEMORY.
BSTR to_bstr(const std::wstring& text) {
    auto* const allocate =
        system_function_as<decltype(SysAllocStringLen)>(L"oleaut32.dll", "SysAllocStringLen");
    return allocate == nullptr ? nullptr : allocate(text.data(), static_cast<UINT>(text.size()));
}

}  // namespace

// A reference-counted IAccessible over one window's client area. Each query checks window_, which
// is null once disconnected, and asks source_ afresh. MSAA numbers children from 1 with 0 for the
// object itself, while source_ counts from 0, so every child number is shifted by one at this
// boundary.
class ClientAccessible final : public IAccessible {
  public:
    ClientAccessible(HWND window, AccessibleSource source)
        : window_(window), source_(std::move(source)) {}

    // Outstanding references keep the object alive after the window goes. Clearing window_ makes
    // every method that checks it answer CO_E_OBJNOTCONNECTED, and emptying source_ drops whatever
    // its functions captured.
    void disconnect() {
        window_ = nullptr;
        source_ = {};
    }

    // ---- IUnknown ----
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        // All three interfaces are served through the same IAccessible pointer, which works
        // because IAccessible derives from IDispatch, which derives from IUnknown.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, IID_IAccessible)) {
            *object = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // Interlocked, so references can be added and released from any thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        // The last release deletes the object; the private destructor leaves Release as the only
        // way to end it. The count starts at 1, the reference handed to make_client_accessible's
        // caller.
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // ---- IDispatch: screen readers call the IAccessible methods directly ----
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        *count = 0;
        // Zero tells the caller there is no type information, which matches the E_NOTIMPL answers
        // below.
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT /*index*/, LCID /*locale*/,
                                          ITypeInfo** /*info*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*names*/, UINT /*count*/,
                                            LCID /*locale*/, DISPID* /*ids*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID /*id*/, REFIID /*riid*/, LCID /*locale*/,
                                     WORD /*flags*/, DISPPARAMS* /*params*/, VARIANT* /*result*/,
                                     EXCEPINFO* /*exception*/, UINT* /*argument*/) override {
        return E_NOTIMPL;
    }

    // ---- IAccessible ----
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        if (parent == nullptr) {
            return E_POINTER;
        }
        *parent = nullptr;
        // The parent is the system's object for the same window (OBJID_WINDOW), so the client
        // object sits beneath its window's frame object.
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        return object_from_window(window_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                  reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (count == nullptr) {
            return E_POINTER;
        }
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        *count = static_cast<LONG>(source_.count());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        AccessibleChild found;
        if (const HRESULT hr = find(child, found); hr != S_OK) {
            return hr;
        }
        if (found.hwnd == nullptr) {
            return S_FALSE;  // a simple element: its parent answers for it
        }
        // A child that is a window answers through the system's own object for that window, which
        // carries any annotations set on it.
        return object_from_window(found.hwnd, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                  reinterpret_cast<void**>(object));
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        return text_of(child, name, [this](const AccessibleChild* c) {
            if (c != nullptr) {
                return c->name;
            }
            if (source_.name) {
                return source_.name();
            }
            // The fallback name is the window caption. The buffer has room for the terminator and
            // is then cut to the length GetWindowTextW reports, so an empty caption gives S_FALSE
            // through text_of.
            std::wstring caption(static_cast<size_t>(GetWindowTextLengthW(window_)) + 1, L'\0');
            caption.resize(static_cast<size_t>(
                GetWindowTextW(window_, caption.data(), static_cast<int>(caption.size()))));
            return caption;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        return no_text(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return no_text(child, text);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        // A null child pointer means the object itself, which takes the role from the source
        // (ROLE_SYSTEM_CLIENT unless set).
        return number_of(child, role, [this](const AccessibleChild* c) {
            return c != nullptr ? c->role : source_.role;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        return number_of(child, state, [this](const AccessibleChild* c) {
            if (c != nullptr) {
                return c->state;
            }
            // The object is invisible when the window is hidden, and focused only when the window
            // itself holds the keyboard focus; a visible, focused window yields
            // STATE_SYSTEM_FOCUSED alone.
            const LONG shown = IsWindowVisible(window_) != FALSE ? 0L : STATE_SYSTEM_INVISIBLE;
            return shown | (GetFocus() == window_ ? STATE_SYSTEM_FOCUSED : 0L);
        });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override {
        return no_text(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT /*child*/,
                                               LONG* topic) override {
        if (file != nullptr) {
            *file = nullptr;
        }
        if (topic != nullptr) {
            *topic = 0;
        }
        // No help topic exists for the object or for any child; the out parameters are cleared
        // first so a caller never reads garbage.
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override {
        return no_text(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (focus == nullptr) {
            return E_POINTER;
        }
        empty_variant(focus);
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        // With the focus elsewhere the answer is S_FALSE with an empty variant. Otherwise the
        // first child whose state has STATE_SYSTEM_FOCUSED is named, or the object itself (0) when
        // no child has it.
        if (GetFocus() != window_) {
            return S_FALSE;
        }
        const std::optional<LONG> focused = first_with(STATE_SYSTEM_FOCUSED);
        *focus = long_variant(focused.value_or(kSelf));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (selection == nullptr) {
            return E_POINTER;
        }
        empty_variant(selection);
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        // Only one number is returned: the first child carrying STATE_SYSTEM_SELECTED, never a
        // collection.
        const std::optional<LONG> selected = first_with(STATE_SYSTEM_SELECTED);
        if (!selected) {
            return S_FALSE;
        }
        *selection = long_variant(*selected);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
        return no_text(child, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
        // A connected object without a select function refuses outright. A disconnected one falls
        // through to find, which answers CO_E_OBJNOTCONNECTED.
        if (window_ != nullptr && !source_.select) {
            return DISP_E_MEMBERNOTFOUND;
        }
        AccessibleChild found;
        if (const HRESULT hr = find(child, found); hr != S_OK) {
            return hr;
        }
        // One child at most is selected, and the selected one has the focus: choosing it is all
        // that can be asked.
        constexpr LONG kChoose = SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION;
        // Flags must contain at least one of the two and nothing else: SELFLAG_TAKEFOCUS alone
        // passes, while SELFLAG_TAKESELECTION with SELFLAG_ADDSELECTION gives E_INVALIDARG.
        if ((flags & kChoose) == 0 || (flags & ~kChoose) != 0) {
            return E_INVALIDARG;
        }
        // find has already checked that the variant is VT_I4 between 1 and the count, so child 2
        // selects source index 1. A false from the source becomes S_FALSE.
        return source_.select(static_cast<size_t>(child.lVal) - 1) ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT child) override {
        if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) {
            return E_POINTER;
        }
        AccessibleChild found;
        if (const HRESULT hr = find_or_self(child, found); hr != S_OK) {
            return hr;
        }
        RECT r = found.screen;
        // The object itself and child windows are measured now, from their client rectangles,
        // while a drawn child uses the screen rectangle its source stored.
        if (is_self(child) || found.hwnd != nullptr) {
            HWND w = is_self(child) ? window_ : found.hwnd;
            GetClientRect(w, &r);
            // A RECT is two POINTs in a row, so mapping two points converts both corners to screen
            // coordinates.
            MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&r), 2);  // NOLINT
        }
        *left = r.left;
        *top = r.top;
        *width = r.right - r.left;
        *height = r.bottom - r.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(LONG /*direction*/, VARIANT /*start*/,
                                          VARIANT* end) override {
        // Navigation is not offered; the end variant is emptied so the caller never sees a stale
        // value.
        if (end != nullptr) {
            empty_variant(end);
        }
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
        if (child == nullptr) {
            return E_POINTER;
        }
        empty_variant(child);
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        const POINT p{x, y};
        // The last drawn is the topmost: search from the end.
        for (size_t i = source_.count(); i-- > 0;) {
            const AccessibleChild c = source_.child(i);
            RECT r = c.screen;
            // For a child window the hit area is its whole window rectangle; drawn children use
            // their stored screen rectangle.
            if (c.hwnd != nullptr) {
                GetWindowRect(c.hwnd, &r);
            }
            // Invisible children are passed over, so a hidden control lying under the point cannot
            // be hit.
            if ((c.state & STATE_SYSTEM_INVISIBLE) == 0 && PtInRect(&r, p) != FALSE) {
                *child = long_variant(static_cast<LONG>(i) + 1);
                return S_OK;
            }
        }
        // A point inside the client area but on no child names the object itself; a point outside
        // it gives S_FALSE with an empty variant.
        RECT client;
        GetClientRect(window_, &client);
        MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&client), 2);  // NOLINT
        if (PtInRect(&client, p) != FALSE) {
            *child = long_variant(kSelf);
            return S_OK;
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT /*child*/) override {
        return DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT /*child*/, BSTR /*name*/) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT /*child*/, BSTR /*value*/) override {
        return E_NOTIMPL;
    }

  private:
    // Private, so nothing outside Release can delete the object.
    ~ClientAccessible() = default;

    // Only a VT_I4 zero counts as the object itself; any other variant type goes on to find and
    // fails there.
    static bool is_self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == kSelf; }

    // The child the variant names; E_INVALIDARG for no child of this object.
    HRESULT find(const VARIANT& child, AccessibleChild& found) const {
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        // Zero is left to callers through is_self, so here it is rejected like negative numbers.
        if (child.vt != VT_I4 || child.lVal < 1) {
            return E_INVALIDARG;
        }
        // With three children, lVal 3 gives index 2, and lVal 4 gives index 3, which fails with
        // E_INVALIDARG.
        const auto index = static_cast<size_t>(child.lVal) - 1;
        if (index >= source_.count()) {
            return E_INVALIDARG;
        }
        found = source_.child(index);
        return S_OK;
    }
    // The number of the first child in the state; none when no child is.
    std::optional<LONG> first_with(LONG state) const {
        const size_t count = source_.count();
        for (size_t i = 0; i < count; ++i) {
            if ((source_.child(i).state & state) != 0) {
                // Converts back to MSAA's numbering: source index 0 is child 1.
                return static_cast<LONG>(i) + 1;
            }
        }
        return std::nullopt;
    }
    HRESULT find_or_self(const VARIANT& child, AccessibleChild& found) const {
        if (window_ == nullptr) {
            return CO_E_OBJNOTCONNECTED;
        }
        // For the object itself, found stays default-built. Callers pass nullptr to their lambdas
        // in that case rather than reading it.
        return is_self(child) ? S_OK : find(child, found);
    }

    template <typename Text>
    HRESULT text_of(const VARIANT& child, BSTR* out, Text text) const {
        if (out == nullptr) {
            return E_POINTER;
        }
        *out = nullptr;
        AccessibleChild found;
        if (const HRESULT hr = find_or_self(child, found); hr != S_OK) {
            return hr;
        }
        // The lambda tells the object from a child by a null pointer rather than by the child's
        // fields.
        const std::wstring value = text(is_self(child) ? nullptr : &found);
        // Empty text is reported as S_FALSE with a null BSTR, so absent properties cost no
        // allocation.
        if (value.empty()) {
            return S_FALSE;
        }
        *out = to_bstr(value);
        // Only a failed allocation gets here with a null BSTR, since empty text returned earlier.
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    template <typename Number>
    HRESULT number_of(const VARIANT& child, VARIANT* out, Number number) const {
        if (out == nullptr) {
            return E_POINTER;
        }
        empty_variant(out);
        AccessibleChild found;
        if (const HRESULT hr = find_or_self(child, found); hr != S_OK) {
            return hr;
        }
        *out = long_variant(number(is_self(child) ? nullptr : &found));
        return S_OK;
    }
    HRESULT no_text(const VARIANT& child, BSTR* out) const {
        // The child is still checked, so an unknown child number gives E_INVALIDARG even for
        // properties that never have text.
        return text_of(child, out, [](const AccessibleChild*) { return std::wstring(); });
    }

    // Starts at 1 for the reference that make_client_accessible hands to its caller.
    LONG references_ = 1;
    HWND window_;
    AccessibleSource source_;
};

// The caller owns the one reference and gives it up with Release; disconnect alone does not free
// the object.
ClientAccessible* make_client_accessible(HWND window, AccessibleSource source) {
    return new ClientAccessible(window, std::move(source));
}

ClientAccessible* make_client_accessible(HWND window, ChildrenSource children) {
    AccessibleSource source;
    // Each lambda holds its own copy of children and calls it on every query, so count and child
    // always see the list as it is now. at checks the index against the list just built.
    source.count = [children] { return children().size(); };
    source.child = [children](size_t index) { return children().at(index); };
    return make_client_accessible(window, std::move(source));
}

// A plain upcast: the pointer is the same object, and no reference is added.
IAccessible* as_accessible(ClientAccessible* object) {
    return object;
}

void disconnect(ClientAccessible* object) {
    // The caller keeps its reference and still has to Release it.
    object->disconnect();
}

LRESULT answer_object_query(WPARAM wparam, IAccessible* object) {
    auto* const answer =
        system_function_as<decltype(LresultFromObject)>(L"oleacc.dll", "LresultFromObject");
    // Without LresultFromObject the answer is 0, the same result as not answering the query at
    // all.
    return answer == nullptr ? 0 : answer(IID_IAccessible, wparam, object);
}

}  // namespace velunor::win32
