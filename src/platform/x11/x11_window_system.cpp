#include "platform/x11/x11_window_system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text.h"

namespace ks {
namespace {

// Keysyms (X11/keysymdef.h).
constexpr std::uint32_t kXkF1 = 0xFFBE;
constexpr std::uint32_t kXkF13 = 0xFFCA;
constexpr std::uint32_t kXkLaunch5 = 0x1008FF45;
constexpr std::uint32_t kXkNumLock = 0xFF7F;
constexpr std::uint32_t kXkSuperL = 0xFFEB;
constexpr std::uint32_t kXkSuperR = 0xFFEC;
constexpr std::uint32_t kXkAltL = 0xFFE9;
constexpr std::uint32_t kXkAltR = 0xFFEA;
constexpr std::uint32_t kXkMetaL = 0xFFE7;
// Virtual-key codes of the device.
constexpr unsigned kVkF1 = 0x70;
constexpr unsigned kVkF24 = 0x87;
// X protocol error BadAccess: another client grabs the key already.
constexpr std::uint8_t kBadAccess = 10;
// The cursor font's watch glyph.
constexpr std::uint16_t kCursorWatch = 150;
// _NET_ACTIVE_WINDOW source: a pager, which managers obey without focus-stealing checks.
constexpr std::uint32_t kActivationByPager = 2;
// A frame of a reparenting manager holds its client a level or two down.
constexpr int kClientSearchDepth = 3;
// Property lengths are counted in 32-bit units, so this admits up to 65536 window ids.
constexpr std::uint32_t kMaxPropertyWords = 1u << 16;

// XCB replies and errors are allocated with malloc and belong to the caller. This wrapper frees
// them on every path, and a missing reply becomes an empty pointer that callers test as failure.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> Owned(T* p) {
    return {p, &std::free};
}

// The 0 lets the server create an atom that does not exist yet, so NONE here means that the
// request itself failed. Each call waits for its reply.
xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    auto r = Owned(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Latin-1 codes equal the first 256 UTF-16 units, so each byte is simply widened. Going through
// unsigned char matters where char is signed: 0xE9 would otherwise become 0xFFE9.
std::u16string Latin1ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(ch)));
    }
    return out;
}

}  // namespace

// Numbers the server assigned to these names, fetched once in the constructor so that later
// requests need no lookup.
struct X11WindowSystem::Atoms {
    xcb_atom_t netClientList;
    xcb_atom_t netActiveWindow;
    xcb_atom_t netWmName;
    xcb_atom_t utf8String;
    xcb_atom_t wmState;
    xcb_atom_t privateMessage;
};

// A null displayName means the DISPLAY variable. xcb_connect returns an object even on failure,
// and that too must be released with xcb_disconnect. On success the result owns the connection:
// Pump polls it and the destructor closes it.
std::unique_ptr<X11WindowSystem> X11WindowSystem::Open(const char* displayName) {
    int screen = 0;
    xcb_connection_t* c = xcb_connect(displayName, &screen);
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        return nullptr;
    }
    return std::unique_ptr<X11WindowSystem>(new X11WindowSystem(c, screen, true));
}

// For a connection that belongs to someone else: it is neither polled nor closed here, and its
// owner has to pass the events to HandleEvent.
X11WindowSystem::X11WindowSystem(xcb_connection_t* connection, int screenNumber)
    : X11WindowSystem(connection, screenNumber, false) {}

X11WindowSystem::X11WindowSystem(xcb_connection_t* connection, int screenNumber, bool owned)
    : c_(connection), owned_(owned), atoms_(std::make_unique<Atoms>()) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c_));
    // Stopping at rem > 1 keeps the iterator on a real screen: with two screens and number 5 it
    // advances once and stays on the last.
    for (int i = 0; i < screenNumber && it.rem > 1; ++i) {
        xcb_screen_next(&it);
    }
    root_ = it.data->root;
    atoms_->netClientList = InternAtom(c_, "_NET_CLIENT_LIST");
    atoms_->netActiveWindow = InternAtom(c_, "_NET_ACTIVE_WINDOW");
    atoms_->netWmName = InternAtom(c_, "_NET_WM_NAME");
    atoms_->utf8String = InternAtom(c_, "UTF8_STRING");
    atoms_->wmState = InternAtom(c_, "WM_STATE");
    atoms_->privateMessage = InternAtom(c_, "_KERBSENTRY_PRIVATE_MESSAGE");
    ReadModifiers();
}

// Grabs and the root's cursor live in the server and would outlast this object on a borrowed
// connection, so they are undone here and flushed before the connection is left or closed.
X11WindowSystem::~X11WindowSystem() {
    for (const auto& [id, grab] : grabs_) {
        for (std::uint16_t mods : GrabVariants(grab.modifiers)) {
            xcb_ungrab_key(c_, grab.keycode, root_, mods);
        }
    }
    if (waitCursor_ != 0) {
        // The server keeps a freed cursor alive while a window still uses it, so the root must let
        // go of the watch first or it would stay on screen.
        if (cursor_ == CursorShape::kWait) {
            const std::uint32_t none = XCB_CURSOR_NONE;
            xcb_change_window_attributes(c_, root_, XCB_CW_CURSOR, &none);
        }
        xcb_free_cursor(c_, waitCursor_);
    }
    xcb_flush(c_);
    if (owned_) {
        xcb_disconnect(c_);
    }
}

// Requests zero bytes of data, because the type in the reply is enough: it is NONE when the
// property is absent. A window that has gone gives no reply and counts as not having it.
bool X11WindowSystem::HasProperty(xcb_window_t window, xcb_atom_t property) {
    auto r = Owned(xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
    return r && r->type != XCB_ATOM_NONE;
}

bool X11WindowSystem::ManagerRunning() {
    // A window manager is the one client that redirects the root's substructure.
    auto a =
        Owned(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, root_), nullptr));
    return a && (a->all_event_masks & XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT) != 0;
}

// Depth-first search for the first window with WM_STATE, which managers set on the client windows
// they handle. depth is the number of levels still allowed below this one, so 3 tests the frame
// and three levels beneath it. Returns 0 when nothing is found or the window vanishes.
xcb_window_t X11WindowSystem::ClientOf(xcb_window_t frame, int depth) {
    if (HasProperty(frame, atoms_->wmState)) {
        return frame;
    }
    if (depth == 0) {
        return 0;
    }
    auto tree = Owned(xcb_query_tree_reply(c_, xcb_query_tree(c_, frame), nullptr));
    if (!tree) {
        return 0;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int n = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < n; ++i) {
        if (xcb_window_t client = ClientOf(children[i], depth - 1)) {
            return client;
        }
    }
    return 0;
}

// Lists the root's direct children that have a WM_CLASS and are not in known; unmappedOnly narrows
// this to windows not mapped at the moment. A failed tree query gives an empty list.
std::vector<xcb_window_t> X11WindowSystem::ClassedRootChildren(
    const std::vector<xcb_window_t>& known, bool unmappedOnly) {
    std::vector<xcb_window_t> windows;
    auto tree = Owned(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree) {
        return windows;
    }
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const auto n = static_cast<std::size_t>(xcb_query_tree_children_length(tree.get()));
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_property_cookie_t> classes;
    attributes.reserve(n);
    classes.reserve(n);
    // All requests go out before the first reply is read, so the wait is about one round trip
    // instead of two for each window.
    for (std::size_t i = 0; i < n; ++i) {
        attributes.push_back(xcb_get_window_attributes(c_, children[i]));
        classes.push_back(xcb_get_property(c_, 0, children[i], XCB_ATOM_WM_CLASS,
                                           XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    }
    // Both replies are fetched before the test, even if one of them already rules the window out,
    // so that none is left unclaimed in the connection.
    for (std::size_t i = 0; i < n; ++i) {
        auto a = Owned(xcb_get_window_attributes_reply(c_, attributes[i], nullptr));
        auto r = Owned(xcb_get_property_reply(c_, classes[i], nullptr));
        if (a && (!unmappedOnly || a->map_state == XCB_MAP_STATE_UNMAPPED) && r &&
            r->type != XCB_ATOM_NONE &&
            std::find(known.begin(), known.end(), children[i]) == known.end()) {
            windows.push_back(children[i]);
        }
    }
    return windows;
}

// Without a manager the classed root children are the answer. With one, its client list is used,
// or a search through the frames if that list is unusable, and unmapped root children are appended
// after it.
std::vector<xcb_window_t> X11WindowSystem::ClientWindows() {
    std::vector<xcb_window_t> windows;
    if (!ManagerRunning()) {
        // Every window of a program is a child of the root, mapped or not; those that name
        // their class are the programs' top-level windows.
        return ClassedRootChildren({}, false);
    }
    auto list =
        Owned(xcb_get_property_reply(c_,
                                     xcb_get_property(c_, 0, root_, atoms_->netClientList,
                                                      XCB_ATOM_WINDOW, 0, kMaxPropertyWords),
                                     nullptr));
    // An empty list still has the right type and yields no ids, so only a missing or malformed
    // property leads to the tree search. The value length is in bytes: 12 bytes are 3 ids.
    if (list && list->type == XCB_ATOM_WINDOW && list->format == 32) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
        const int n = xcb_get_property_value_length(list.get()) / 4;
        windows.assign(ids, ids + n);
    } else if (auto tree = Owned(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr))) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        const int n = xcb_query_tree_children_length(tree.get());
        for (int i = 0; i < n; ++i) {
            if (xcb_window_t client = ClientOf(children[i], kClientSearchDepth)) {
                windows.push_back(client);
            }
        }
    }
    // A manager lists only the windows it manages; one that was never shown (the program's
    // hidden main window) stays a bare child of the root.
    const std::vector<xcb_window_t> hidden = ClassedRootChildren(windows, true);
    // These come last, so a lookup by class or title prefers a managed window over a hidden one.
    windows.insert(windows.end(), hidden.begin(), hidden.end());
    return windows;
}

std::vector<TopLevelWindow> X11WindowSystem::TopLevelWindows() {
    const std::vector<xcb_window_t> ids = ClientWindows();
    struct Cookies {
        xcb_get_property_cookie_t wmClass, netName, wmName;
        xcb_get_window_attributes_cookie_t attributes;
    };
    std::vector<Cookies> cookies;
    cookies.reserve(ids.size());
    for (xcb_window_t w : ids) {
        cookies.push_back(
            {xcb_get_property(c_, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
             xcb_get_property(c_, 0, w, atoms_->netWmName, atoms_->utf8String, 0, 1024),
             xcb_get_property(c_, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
             xcb_get_window_attributes(c_, w)});
    }
    std::vector<TopLevelWindow> windows;
    windows.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        TopLevelWindow t;
        t.handle = ids[i];
        auto cls = Owned(xcb_get_property_reply(c_, cookies[i].wmClass, nullptr));
        auto net = Owned(xcb_get_property_reply(c_, cookies[i].netName, nullptr));
        auto name = Owned(xcb_get_property_reply(c_, cookies[i].wmName, nullptr));
        auto attributes =
            Owned(xcb_get_window_attributes_reply(c_, cookies[i].attributes, nullptr));
        if (!cls && !net && !name) {
            continue;  // the window went away meanwhile
        }
        t.visible = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        if (cls && cls->format == 8) {
            // "instance\0class\0": the class is the second string.
            std::string_view v(static_cast<const char*>(xcb_get_property_value(cls.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(cls.get())));
            std::size_t nul = v.find('\0');
            if (nul != std::string_view::npos) {
                std::string_view klass = v.substr(nul + 1);
                klass = klass.substr(0, klass.find('\0'));
                t.className = Latin1ToUtf16(klass);
            }
        }
        if (net && net->type == atoms_->utf8String && net->format == 8) {
            t.title = Utf8ToUtf16(std::string_view(
                static_cast<const char*>(xcb_get_property_value(net.get())),
                static_cast<std::size_t>(xcb_get_property_value_length(net.get()))));
        } else if (name && name->format == 8 && name->type != XCB_ATOM_NONE) {
            std::string_view v(static_cast<const char*>(xcb_get_property_value(name.get())),
                               static_cast<std::size_t>(xcb_get_property_value_length(name.get())));
            t.title = name->type == atoms_->utf8String ? Utf8ToUtf16(v) : Latin1ToUtf16(v);
        }
        windows.push_back(std::move(t));
    }
    return windows;
}

// An empty string is a real criterion, unlike nullopt: it matches only a window whose class or
// title is empty. The window list is read anew on each call, so the result reflects the desktop at
// that moment.
WindowHandle X11WindowSystem::FindTopLevelWindow(std::optional<std::u16string_view> className,
                                                 std::optional<std::u16string_view> title) {
    for (const TopLevelWindow& w : TopLevelWindows()) {
        if ((!className || w.className == *className) && (!title || w.title == *title)) {
            return w.handle;
        }
    }
    return 0;
}

// The server answers an attributes request only for a live window, so having a reply is the whole
// test.
bool X11WindowSystem::WindowExists(WindowHandle window) {
    if (window == 0) {
        return false;
    }
    auto a = Owned(xcb_get_window_attributes_reply(
        c_, xcb_get_window_attributes(c_, static_cast<xcb_window_t>(window)), nullptr));
    return a != nullptr;
}

// A window's own x and y are relative to its parent, which may be a manager's frame. The origin is
// therefore the window's point 0,0 translated to the root, and only the size comes from the
// geometry. An origin of 10,30 and a size of 240 x 320 give right 250 and bottom 350.
std::optional<ScreenRect> X11WindowSystem::ClientRect(WindowHandle window) {
    if (window == 0) {
        return std::nullopt;
    }
    const auto w = static_cast<xcb_window_t>(window);
    auto geometryCookie = xcb_get_geometry(c_, w);
    auto translateCookie = xcb_translate_coordinates(c_, w, root_, 0, 0);
    auto g = Owned(xcb_get_geometry_reply(c_, geometryCookie, nullptr));
    auto t = Owned(xcb_translate_coordinates_reply(c_, translateCookie, nullptr));
    if (!g || !t) {
        return std::nullopt;
    }
    return ScreenRect{t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height};
}

xcb_window_t X11WindowSystem::TopLevelOf(xcb_window_t window) {
    // Climb to the root's child, then down to the client a manager may have framed.
    xcb_window_t current = window;
    // Each step costs a round trip, and the limit of 64 ends the climb whatever happens to the
    // tree meanwhile. A window that disappears on the way gives 0.
    for (int guard = 0; guard < 64; ++guard) {
        auto tree = Owned(xcb_query_tree_reply(c_, xcb_query_tree(c_, current), nullptr));
        if (!tree) {
            return 0;
        }
        if (tree->parent == root_ || tree->parent == XCB_WINDOW_NONE) {
            break;
        }
        current = tree->parent;
    }
    // When nothing under the root's child carries WM_STATE, as is usual without a manager, that
    // child itself is the top-level window.
    if (xcb_window_t client = ClientOf(current, kClientSearchDepth)) {
        return client;
    }
    return current;
}

// The manager's own record of the active window comes first, and a 0 stored there is returned as
// it is. If the property is absent or malformed, or no manager runs, the X input focus decides.
WindowHandle X11WindowSystem::ForegroundWindow() {
    if (ManagerRunning()) {
        auto r = Owned(xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, root_, atoms_->netActiveWindow, XCB_ATOM_WINDOW, 0, 1),
            nullptr));
        if (r && r->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(r.get()) == 4) {
            return *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
        }
    }
    auto focus = Owned(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    // 0 is None and 1 PointerRoot: no window of a program has the focus.
    if (!focus || focus->focus <= XCB_INPUT_FOCUS_POINTER_ROOT || focus->focus == root_) {
        return 0;
    }
    // The focus may sit on an inner child, while callers compare with the top-level handles of
    // TopLevelWindows.
    return TopLevelOf(focus->focus);
}

// Returns false for a window that does not exist. Under a manager, true means only that the
// request was sent; without one, it means that the server accepted the focus change.
bool X11WindowSystem::SetForegroundWindow(WindowHandle window, bool withOwnedWindows) {
    if (!WindowExists(window)) {
        return false;
    }
    const auto w = static_cast<xcb_window_t>(window);
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    bool ok = true;
    // A manager decides stacking and focus itself, so it is asked through a client message to the
    // root; the two event masks select the client that redirects the root's substructure.
    if (ManagerRunning()) {
        xcb_client_message_event_t ev{};
        ev.response_type = XCB_CLIENT_MESSAGE;
        ev.format = 32;
        ev.window = w;
        ev.type = atoms_->netActiveWindow;
        ev.data.data32[0] = kActivationByPager;
        ev.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&ev));
    } else {
        // With no manager the window is raised and focused directly. The raise is already sent
        // when the focus is refused, so an unmapped window still moves in the stack although the
        // result is false.
        xcb_configure_window(c_, w, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        // Only a viewable window can take the focus.
        auto error = Owned(xcb_request_check(
            c_, xcb_set_input_focus_checked(c_, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME)));
        ok = error == nullptr;
    }
    if (withOwnedWindows) {
        // The owned pop-ups name their owner in WM_TRANSIENT_FOR; they go above it.
        for (xcb_window_t candidate : ClientWindows()) {
            auto r = Owned(
                xcb_get_property_reply(c_,
                                       xcb_get_property(c_, 0, candidate, XCB_ATOM_WM_TRANSIENT_FOR,
                                                        XCB_ATOM_WINDOW, 0, 1),
                                       nullptr));
            if (r && xcb_get_property_value_length(r.get()) == 4 &&
                *static_cast<const xcb_window_t*>(xcb_get_property_value(r.get())) == w) {
                // Without a manager each pop-up goes to the top in turn, so the last one in the
                // list ends highest.
                xcb_configure_window(c_, candidate, XCB_CONFIG_WINDOW_STACK_MODE, &above);
            }
        }
    }
    // XCB buffers requests, and without a flush the raise could wait until something else is sent.
    xcb_flush(c_);
    return ok;
}

// Sets the cursor on the root, where it shows over windows that define none of their own. The
// watch is created on first use and kept for reuse until the destructor. The returned shape lets a
// caller restore it afterwards.
CursorShape X11WindowSystem::SetCursor(CursorShape shape) {
    const CursorShape previous = cursor_;
    if (shape == CursorShape::kWait && waitCursor_ == 0) {
        xcb_font_t font = xcb_generate_id(c_);
        xcb_open_font(c_, font, 6, "cursor");
        waitCursor_ = xcb_generate_id(c_);
        // In the cursor font each shape is followed by its mask, hence the + 1. The colours are a
        // black foreground on white.
        xcb_create_glyph_cursor(c_, waitCursor_, font, font, kCursorWatch, kCursorWatch + 1, 0, 0,
                                0, 0xFFFF, 0xFFFF, 0xFFFF);
        // The cursor no longer needs the font once it is created.
        xcb_close_font(c_, font);
    }
    // NONE on the root brings back the server's default cursor.
    const std::uint32_t cursor =
        shape == CursorShape::kWait ? waitCursor_ : static_cast<std::uint32_t>(XCB_CURSOR_NONE);
    xcb_change_window_attributes(c_, root_, XCB_CW_CURSOR, &cursor);
    xcb_flush(c_);
    cursor_ = shape;
    return previous;
}

// Gives the keysyms to try for a device key, best first; an empty result makes RegisterHotKey
// fail. Digits share their code with the keysym, and letters become lower case: 'A', 65, gives 97.
// Function keys are shifted by their distance from F1, so 0x73 gives 0xFFC1.
std::vector<std::uint32_t> X11WindowSystem::KeysymsOfVirtualKey(unsigned key) {
    if (key >= '0' && key <= '9') {
        return {key};
    }
    if (key >= 'A' && key <= 'Z') {
        return {key - 'A' + 'a'};
    }
    if (key >= kVkF1 && key <= kVkF24) {
        return {kXkF1 + (key - kVkF1)};
    }
    // Two candidates, for keyboards with and without launch keys: the second application button
    // gives 0x1008FF46, then 0xFFCB.
    if (key >= kVkApplication1 && key <= kVkApplication4) {
        return {kXkLaunch5 + (key - kVkApplication1), kXkF13 + (key - kVkApplication1)};
    }
    return {};
}

// Which modifier bit carries Num Lock, Super or Alt depends on the keyboard set-up, so it is
// looked up by keysym. RegisterHotKey, GrabVariants and HandleEvent all use these masks. If either
// reply is missing the masks keep the values they had.
void X11WindowSystem::ReadModifiers() {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const auto first = setup->min_keycode;
    // X keycodes run from 8 to 255, so the count is at most 248 and fits in a byte.
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    auto mapCookie = xcb_get_keyboard_mapping(c_, first, count);
    auto modCookie = xcb_get_modifier_mapping(c_);
    auto map = Owned(xcb_get_keyboard_mapping_reply(c_, mapCookie, nullptr));
    auto mods = Owned(xcb_get_modifier_mapping_reply(c_, modCookie, nullptr));
    if (!map || !mods) {
        return;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
    const int perMod = mods->keycodes_per_modifier;
    bool superSeen = false;
    bool altSeen = false;
    for (int m = 0; m < 8; ++m) {
        for (int k = 0; k < perMod; ++k) {
            const xcb_keycode_t code = codes[m * perMod + k];
            // Unused slots of the modifier map hold 0, which lies below the first keycode and
            // would give a negative index below.
            if (code < first || code >= first + count) {
                continue;
            }
            for (int s = 0; s < perCode; ++s) {
                // The table has one row of perCode keysyms for each keycode, starting at first:
                // with first 8 and 7 per code, keycode 64 begins at index 392.
                const xcb_keysym_t sym = syms[(code - first) * perCode + s];
                // The row number is the bit number in an event's state: row 4 gives 0x10.
                const auto mask = static_cast<std::uint16_t>(1u << m);
                if (sym == kXkNumLock) {
                    numLockMask_ = mask;
                } else if ((sym == kXkSuperL || sym == kXkSuperR) && !superSeen) {
                    superMask_ = mask;
                    superSeen = true;
                } else if ((sym == kXkAltL || sym == kXkAltR || sym == kXkMetaL) && !altSeen) {
                    // The first modifier holding an Alt or Meta key wins, so a Meta on a later one
                    // does not replace it. Super follows the same rule.
                    altMask_ = mask;
                    altSeen = true;
                }
            }
        }
    }
}

// X matches a grab's modifiers exactly, so each lock state needs its own grab. With Super at 0x40
// and Num Lock at 0x10 the masks are 0x40, 0x42, 0x50 and 0x52; without a Num Lock mask there are
// two.
std::vector<std::uint16_t> X11WindowSystem::GrabVariants(std::uint16_t modifiers) const {
    // The same combination with and without the lock keys, which X counts as modifiers too.
    std::vector<std::uint16_t> v{modifiers,
                                 static_cast<std::uint16_t>(modifiers | XCB_MOD_MASK_LOCK)};
    if (numLockMask_ != 0) {
        v.push_back(static_cast<std::uint16_t>(modifiers | numLockMask_));
        v.push_back(static_cast<std::uint16_t>(modifiers | numLockMask_ | XCB_MOD_MASK_LOCK));
    }
    return v;
}

// Finds a keycode for the device key, grabs it on the root in every lock variant and records the
// id only if all of them succeed. An id already in use fails until it is unregistered.
HotKeyResult X11WindowSystem::RegisterHotKey(int id, unsigned modifiers, unsigned key) {
    const std::vector<std::uint32_t> keysyms = KeysymsOfVirtualKey(key);
    if (grabs_.count(id) != 0 || keysyms.empty()) {
        return HotKeyResult::kFailed;
    }
    const xcb_setup_t* setup = xcb_get_setup(c_);
    const auto first = setup->min_keycode;
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - first + 1);
    // Read on each call, so the keycode follows the keyboard layout in force now.
    auto map = Owned(
        xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, first, count), nullptr));
    if (!map) {
        return HotKeyResult::kFailed;
    }
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    xcb_keycode_t keycode = 0;
    // The preferred keysym is searched over the whole keyboard before the next is tried, and the
    // lowest keycode that has it in any column wins. 0 can stand for not found because valid
    // keycodes start at 8.
    for (std::uint32_t keysym : keysyms) {
        for (int i = 0; i < count && keycode == 0; ++i) {
            for (int s = 0; s < perCode; ++s) {
                if (syms[i * perCode + s] == keysym) {
                    keycode = static_cast<xcb_keycode_t>(first + i);
                    break;
                }
            }
        }
        if (keycode != 0) {
            break;
        }
    }
    if (keycode == 0) {
        return HotKeyResult::kFailed;
    }
    // The device's bits differ from X's and cannot be passed through: 0x1 is Alt there but Shift
    // in X.
    std::uint16_t mods = 0;
    mods |= (modifiers & kModAlt) != 0 ? altMask_ : 0;
    mods |= (modifiers & kModControl) != 0 ? XCB_MOD_MASK_CONTROL : 0;
    mods |= (modifiers & kModShift) != 0 ? XCB_MOD_MASK_SHIFT : 0;
    mods |= (modifiers & kModWin) != 0 ? superMask_ : 0;

    const std::vector<std::uint16_t> variants = GrabVariants(mods);
    std::vector<xcb_void_cookie_t> cookies;
    // All grabs are sent first and their errors collected afterwards, which saves a round trip for
    // each variant.
    for (std::uint16_t v : variants) {
        cookies.push_back(xcb_grab_key_checked(c_, 1, root_, v, keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
    }
    HotKeyResult result = HotKeyResult::kRegistered;
    // Every cookie is checked, even after a failure. A grab held by another client takes
    // precedence over other errors, whichever comes first.
    for (xcb_void_cookie_t cookie : cookies) {
        if (auto error = Owned(xcb_request_check(c_, cookie))) {
            if (error->error_code == kBadAccess) {
                result = HotKeyResult::kHeldByOther;
            } else if (result == HotKeyResult::kRegistered) {
                result = HotKeyResult::kFailed;
            }
        }
    }
    if (result != HotKeyResult::kRegistered) {
        // A failed variant releases the others, which are ours (X refuses only foreign grabs).
        for (std::uint16_t v : variants) {
            xcb_ungrab_key(c_, keycode, root_, v);
        }
        xcb_flush(c_);
        return result;
    }
    // Stored without the lock bits, the form in which HandleEvent compares a press.
    grabs_[id] = {keycode, mods};
    return result;
}

// Rebuilds the same variants from the stored modifiers, so each grab made at registration is
// released. An unknown id returns false without a request.
bool X11WindowSystem::UnregisterHotKey(int id) {
    auto it = grabs_.find(id);
    if (it == grabs_.end()) {
        return false;
    }
    for (std::uint16_t v : GrabVariants(it->second.modifiers)) {
        xcb_ungrab_key(c_, it->second.keycode, root_, v);
    }
    xcb_flush(c_);
    grabs_.erase(it);
    return true;
}

// Queues a matching hot-key press or private message and returns true; other events return false
// and are left to the caller. The event is only read, so freeing it remains the caller's job.
bool X11WindowSystem::HandleEvent(const xcb_generic_event_t* event) {
    // The top bit marks events made with SendEvent, as the private messages are, and must be
    // removed before comparing types.
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_KEY_PRESS) {
        const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
        // Removes the lock keys and everything above the low eight bits, such as mouse buttons.
        // With Num Lock at 0x10, a state of 0x52 becomes 0x40 and matches a grab for Super alone.
        const auto relevant =
            static_cast<std::uint16_t>(key->state & ~(numLockMask_ | XCB_MOD_MASK_LOCK) & 0xFF);
        for (const auto& [id, grab] : grabs_) {
            if (grab.keycode == key->detail && grab.modifiers == relevant) {
                presses_.push_back(id);
                return true;
            }
        }
        return false;
    }
    if (type == XCB_CLIENT_MESSAGE) {
        const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(event);
        if (cm->type != atoms_->privateMessage || cm->format != 32) {
            return false;
        }
        // The three words are in the order in which PostPrivateMessage writes them, so both must
        // change together.
        messages_.push_back(
            {cm->window, cm->data.data32[0], cm->data.data32[1], cm->data.data32[2]});
        return true;
    }
    return false;
}

void X11WindowSystem::Pump() {
    if (!owned_) {
        return;  // the owner of the connection hands the events over
    }
    // Polling returns null when nothing is waiting, so this never blocks. Events that HandleEvent
    // does not want are dropped, as nobody else reads an owned connection.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
        HandleEvent(e);
        std::free(e);
    }
}

// Presses come out in the order they arrived, one for each call; id is left unchanged when there
// is none.
bool X11WindowSystem::TakeHotKeyPress(int& id) {
    Pump();
    if (presses_.empty()) {
        return false;
    }
    id = presses_.front();
    presses_.pop_front();
    return true;
}

// The checked send waits for the server's verdict, which also gets the request out without a
// separate flush. A window that no longer exists gives false; true does not mean that the receiver
// has read the message.
bool X11WindowSystem::PostPrivateMessage(const PrivateMessage& message) {
    if (message.target == 0) {
        return false;
    }
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = static_cast<xcb_window_t>(message.target);
    ev.type = atoms_->privateMessage;
    ev.data.data32[0] = message.message;
    ev.data.data32[1] = message.wParam;
    ev.data.data32[2] = message.lParam;
    // With no event mask the event goes to the client that created the window.
    auto error = Owned(
        xcb_request_check(c_, xcb_send_event_checked(c_, 0, ev.window, XCB_EVENT_MASK_NO_EVENT,
                                                     reinterpret_cast<const char*>(&ev))));
    return error == nullptr;
}

// Takes the oldest message for this window and leaves those for other windows queued in order, so
// several windows can share the queue. out is unchanged when the result is false.
bool X11WindowSystem::TakePrivateMessage(WindowHandle window, PrivateMessage& out) {
    Pump();
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (it->target == window) {
            out = *it;
            messages_.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace ks
