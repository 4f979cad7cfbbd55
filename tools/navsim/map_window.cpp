/*
 * Shows a moving map in an X11 window through xcb, with the car in the middle and north up. Show
 * stores the latest view and paints only when something visible has changed, while HandleEvents
 * repaints from that stored view after an expose or a resize. Painting goes to an off-screen
 * pixmap of the window's size, which is then copied to the window in one request. POIs are held in
 * an index instead of the view, so that a paint touches only those near the window. Open must
 * succeed before anything else is called, and the object owns the X connection until it is
 * destroyed.
 */
#include "map_window.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numbers>

#include "poi_index.h"

namespace ks::navsim {
namespace {

// Length of one degree of latitude. A degree of longitude is this times the cosine of the
// latitude.
constexpr double kMetresPerDegree = track::kEarthRadiusMetres * std::numbers::pi / 180.0;
constexpr double kRadPerDeg = std::numbers::pi / 180.0;
// Drawing coordinates are 16-bit; points far off the window are pulled in to this range.
constexpr double kCoordinateLimit = 16000.0;
constexpr int kPoiHalfSize = 4;
constexpr int kCarLength = 22;
constexpr int kCarWidth = 14;
constexpr int kTextMargin = 14;
constexpr double kUnitsPerDegree = 100000.0;  // overlay units
// Nearer the poles than this the window's longitudes span the whole globe.
constexpr double kMinCosLat = 1e-6;

// WM_SIZE_HINTS flags: position and size chosen by the user.
constexpr std::uint32_t kUsPosition = 1;
constexpr std::uint32_t kUsSize = 2;

// Channels are 8-bit values in wider fields; Pixel scales them up to the 16 bits X expects.
struct Rgb {
    std::uint16_t r, g, b;
};
constexpr Rgb kLand{0xEE, 0xE8, 0xD5};
constexpr Rgb kRoute{0x26, 0x4F, 0xA8};
constexpr Rgb kPoi{0xD0, 0x20, 0x20};
constexpr Rgb kCar{0x10, 0x90, 0x30};
constexpr Rgb kText{0x20, 0x20, 0x20};

// Waits for the server's answer, so it is meant for setup and not for painting. The 0 asks the
// server to create the atom if it does not exist yet; a failed request gives XCB_ATOM_NONE.
xcb_atom_t Intern(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    xcb_atom_t atom = XCB_ATOM_NONE;
    if (reply != nullptr) {
        atom = reply->atom;
    }
    std::free(reply);
    return atom;
}

std::int16_t Clamp16(double v) {
    return static_cast<std::int16_t>(std::clamp(v, -kCoordinateLimit, kCoordinateLimit));
}

}  // namespace

// Holds the X resources and the last view shown. The single graphics context is shared by all
// drawing, so each step sets the colour and line width it needs and cannot count on what an
// earlier step left.
struct MapWindow::Impl {
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
    xcb_pixmap_t pixmap = 0;
    xcb_gcontext_t gc = 0;
    xcb_font_t font = 0;
    bool haveFont = false;
    xcb_atom_t wmProtocols = 0;
    xcb_atom_t wmDelete = 0;
    xcb_atom_t netActive = 0;
    int width = 0;
    int height = 0;
    double metresPerPixel = 2.0;
    MapView view;  // all but the overlays, which the index holds
    PoiIndex pois;
    // Stays false until the first Show, which therefore paints even if its view equals the default
    // one.
    bool painted = false;
    bool closed = false;

    std::uint32_t Pixel(Rgb rgb) {
        // Multiplying by 257 repeats the byte, so 0xEE becomes 0xEEEE and 0xFF becomes the full
        // 0xFFFF. If the colour cannot be allocated, black is used.
        auto cookie = xcb_alloc_color(
            c, screen->default_colormap, static_cast<std::uint16_t>(rgb.r * 257),
            static_cast<std::uint16_t>(rgb.g * 257), static_cast<std::uint16_t>(rgb.b * 257));
        xcb_alloc_color_reply_t* reply = xcb_alloc_color_reply(c, cookie, nullptr);
        std::uint32_t pixel = reply != nullptr ? reply->pixel : screen->black_pixel;
        std::free(reply);
        return pixel;
    }
    std::uint32_t land = 0, route = 0, poi = 0, car = 0, text = 0;

    void Foreground(std::uint32_t pixel) { xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &pixel); }

    // Has to run again whenever width or height changes, because Paint fills and copies the full
    // current size. The new pixmap has undefined content until the next Paint.
    void MakePixmap() {
        if (pixmap != 0) {
            xcb_free_pixmap(c, pixmap);
        }
        pixmap = xcb_generate_id(c);
        xcb_create_pixmap(c, screen->root_depth, pixmap, window, static_cast<std::uint16_t>(width),
                          static_cast<std::uint16_t>(height));
    }

    // Screen position of a point, the car in the middle, north up.
    void Project(track::LonLat p, double& x, double& y) const {
        // The cosine is taken at the car's latitude for all points, which is accurate enough over
        // the span of a window. At 2 metres per pixel, a point 0.001 degree north of the car is
        // about 111 metres away and lands about 56 pixels above the middle.
        const double cosLat = std::cos(view.car.where.lat * kRadPerDeg);
        x = width / 2.0 + (p.lon - view.car.where.lon) * kMetresPerDegree * cosLat / metresPerPixel;
        y = height / 2.0 - (p.lat - view.car.where.lat) * kMetresPerDegree / metresPerPixel;
    }

    // Later layers cover earlier ones: background, route, POIs, car, status line. The window
    // itself changes only with the copy at the end, so a half-drawn map is not seen.
    void Paint() {
        Foreground(land);
        xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(width),
                            static_cast<std::uint16_t>(height)};
        xcb_poly_fill_rectangle(c, pixmap, gc, 1, &all);

        Foreground(route);
        std::uint32_t lineWidth = 4;
        xcb_change_gc(c, gc, XCB_GC_LINE_WIDTH, &lineWidth);
        std::vector<xcb_point_t> line;
        // Points outside the window are kept, since a segment between two of them may still cross
        // it.
        for (const track::LonLat& p : view.route) {
            double x = 0, y = 0;
            Project(p, x, y);
            line.push_back({Clamp16(x), Clamp16(y)});
        }
        if (line.size() >= 2) {
            xcb_poly_line(c, XCB_COORD_MODE_ORIGIN, pixmap, gc,
                          static_cast<std::uint32_t>(line.size()), line.data());
        }
        // Width 0 asks the server for its thin line, which takes the route's thick line back out
        // of the shared context.
        lineWidth = 0;
        xcb_change_gc(c, gc, XCB_GC_LINE_WIDTH, &lineWidth);

        Foreground(poi);
        std::vector<xcb_rectangle_t> squares;
        auto square = [&](std::int32_t px, std::int32_t py) {
            double x = 0, y = 0;
            Project({px / kUnitsPerDegree, py / kUnitsPerDegree}, x, y);
            // The index box is slightly larger than the window, so squares that lie wholly outside
            // are dropped here. One that overlaps an edge is kept and clipped by the server.
            if (x < -kPoiHalfSize || y < -kPoiHalfSize || x > width + kPoiHalfSize ||
                y > height + kPoiHalfSize) {
                return;
            }
            squares.push_back({Clamp16(x - kPoiHalfSize), Clamp16(y - kPoiHalfSize),
                               2 * kPoiHalfSize, 2 * kPoiHalfSize});
        };
        // Only the POIs of the window's box (a unit wider on each side) are projected.
        const double cosLat = std::cos(view.car.where.lat * kRadPerDeg);
        // Half the window in degrees, plus the half size of a square so that POIs just past the
        // edge still show their part. With a height of 480 at 2 metres per pixel this is 244 * 2 =
        // 488 metres, about 0.0044 degree or 439 units.
        const double halfLat = (height / 2.0 + kPoiHalfSize) * metresPerPixel / kMetresPerDegree;
        // Meridians draw together towards the poles, so the same width covers more degrees there.
        // Close to a pole the division would blow up, and 360 degrees to each side is used
        // instead.
        const double halfLon = cosLat > kMinCosLat ? (width / 2.0 + kPoiHalfSize) * metresPerPixel /
                                                         (kMetresPerDegree * cosLat)
                                                   : 360.0;
        // Converting a double that does not fit into an int32 is undefined behaviour, so the value
        // is clamped before the cast.
        auto units = [](double v) {
            return static_cast<std::int32_t>(
                std::clamp(v, double{std::numeric_limits<std::int32_t>::min()},
                           double{std::numeric_limits<std::int32_t>::max()}));
        };
        const double lon = view.car.where.lon * kUnitsPerDegree;
        const double lat = view.car.where.lat * kUnitsPerDegree;
        const double spanLon = halfLon * kUnitsPerDegree;
        const double spanLat = halfLat * kUnitsPerDegree;
        pois.ForEachIn(units(std::floor(lon - spanLon) - 1), units(std::ceil(lon + spanLon) + 1),
                       units(std::floor(lat - spanLat) - 1), units(std::ceil(lat + spanLat) + 1),
                       square);
        if (!squares.empty()) {
            xcb_poly_fill_rectangle(c, pixmap, gc, static_cast<std::uint32_t>(squares.size()),
                                    squares.data());
        }

        if (view.car.valid) {
            Foreground(car);
            const double a = view.car.heading * kRadPerDeg;
            const double cx = width / 2.0;
            const double cy = height / 2.0;
            // Turns car-relative offsets into screen positions. With heading 90 the sine is 1 and
            // the cosine 0, so 11 forward moves 11 pixels to the right and 7 to the car's right
            // moves 7 down.
            auto at = [&](double forward, double right) {
                // Forward is along the heading, clockwise from north; screen y grows down.
                const double x = cx + forward * std::sin(a) + right * std::cos(a);
                const double y = cy - forward * std::cos(a) + right * std::sin(a);
                return xcb_point_t{Clamp16(x), Clamp16(y)};
            };
            // The tip is 11 pixels ahead of the middle, and the two tail corners are 11 behind and
            // 7 to either side.
            xcb_point_t arrow[3] = {at(kCarLength / 2.0, 0), at(-kCarLength / 2.0, kCarWidth / 2.0),
                                    at(-kCarLength / 2.0, -kCarWidth / 2.0)};
            xcb_fill_poly(c, pixmap, gc, XCB_POLY_SHAPE_CONVEX, XCB_COORD_MODE_ORIGIN, 3, arrow);
        }

        if (haveFont && !view.status.empty()) {
            Foreground(text);
            // This request also fills the box behind the letters with the background colour, which
            // keeps the text readable over the route and POIs.
            std::uint32_t background = land;
            xcb_change_gc(c, gc, XCB_GC_BACKGROUND, &background);
            // The request carries the length in one byte, so 255 characters is the most it can
            // draw.
            const std::string shown = view.status.substr(0, 255);
            xcb_image_text_8(c, static_cast<std::uint8_t>(shown.size()), pixmap, gc, 4, kTextMargin,
                             shown.c_str());
        }
        xcb_copy_area(c, pixmap, window, gc, 0, 0, 0, 0, static_cast<std::uint16_t>(width),
                      static_cast<std::uint16_t>(height));
        xcb_flush(c);
    }
};

// Returns null with error set only when the display cannot be reached. Anything that fails later,
// such as a colour or the font, has a fallback.
std::unique_ptr<MapWindow> MapWindow::Open(const Geometry& g, const std::string& instance,
                                           double metresPerPixel, std::string& error) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even on failure, so the error has to be asked for and the
    // object still has to be disconnected.
    if (xcb_connection_has_error(c) != 0) {
        xcb_disconnect(c);
        error = "cannot open the X display";
        return nullptr;
    }
    std::unique_ptr<MapWindow> w(new MapWindow());
    w->impl_ = std::make_unique<Impl>();
    Impl& m = *w->impl_;
    // From here on the window object owns the connection, and its destructor closes it.
    m.c = c;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The display name may select a screen other than the first, and the list can only be walked
    // in order.
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
        xcb_screen_next(&it);
    }
    m.screen = it.data;
    m.width = g.width;
    m.height = g.height;
    m.metresPerPixel = metresPerPixel;
    // Colours need the connection and the screen set above, and the window needs the land colour
    // as its background.
    m.land = m.Pixel(kLand);
    m.route = m.Pixel(kRoute);
    m.poi = m.Pixel(kPoi);
    m.car = m.Pixel(kCar);
    m.text = m.Pixel(kText);

    m.window = xcb_generate_id(c);
    // The values must stand in the order of their mask bits, lowest first: background pixel, then
    // event mask. Structure events are what report a resize.
    const std::uint32_t values[] = {m.land,
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m.window, m.screen->root,
                      static_cast<std::int16_t>(g.x), static_cast<std::int16_t>(g.y),
                      static_cast<std::uint16_t>(g.width), static_cast<std::uint16_t>(g.height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, m.screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

    // WM_CLASS is two strings in one property, instance then class, each closed by its own NUL.
    // Both NULs count in the length.
    std::string wmClass = instance;
    wmClass.push_back('\0');
    wmClass.append(kWindowClass);
    wmClass.push_back('\0');
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m.window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    const std::uint32_t titleLength = static_cast<std::uint32_t>(std::strlen(kWindowTitle));
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m.window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        titleLength, kWindowTitle);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m.window, Intern(c, "_NET_WM_NAME"),
                        Intern(c, "UTF8_STRING"), 8, titleLength, kWindowTitle);
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m.window, Intern(c, "_NET_WM_PID"),
                        XCB_ATOM_CARDINAL, 32, 1, &pid);
    m.wmProtocols = Intern(c, "WM_PROTOCOLS");
    m.wmDelete = Intern(c, "WM_DELETE_WINDOW");
    m.netActive = Intern(c, "_NET_ACTIVE_WINDOW");
    // Announces that the window takes part in the delete protocol. Closing it then arrives as a
    // client message for HandleEvents, where a window manager would otherwise cut the connection.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m.window, m.wmProtocols, XCB_ATOM_ATOM, 32, 1,
                        &m.wmDelete);
    // WM_NORMAL_HINTS: 18 words, flags first, then x, y, width, height.
    std::uint32_t hints[18] = {};
    // The position in the create request alone is often overridden by window managers; these flags
    // mark it and the size as the user's wish.
    hints[0] = kUsPosition | kUsSize;
    hints[1] = static_cast<std::uint32_t>(g.x);
    hints[2] = static_cast<std::uint32_t>(g.y);
    hints[3] = static_cast<std::uint32_t>(g.width);
    hints[4] = static_cast<std::uint32_t>(g.height);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, m.window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);

    m.gc = xcb_generate_id(c);
    xcb_create_gc(c, m.gc, m.window, 0, nullptr);
    m.font = xcb_generate_id(c);
    // The checked form waits for the result, so a missing font is known here. Unchecked, its error
    // would turn up later among the events, and the text would be drawn with a font that was never
    // opened.
    xcb_void_cookie_t fontCookie = xcb_open_font_checked(c, m.font, 5, "fixed");
    if (xcb_generic_error_t* e = xcb_request_check(c, fontCookie)) {
        std::free(e);  // no core font: the map is drawn without its text line
    } else {
        m.haveFont = true;
        xcb_change_gc(c, m.gc, XCB_GC_FONT, &m.font);
    }
    // The pixmap must exist before the window is mapped, because the first expose event leads to a
    // Paint that draws into it.
    m.MakePixmap();
    xcb_map_window(c, m.window);
    xcb_flush(c);
    return w;
}

MapWindow::~MapWindow() {
    if (impl_ && impl_->c != nullptr) {
        // Closing the connection makes the server release the window, pixmap, font and graphics
        // context, so none is freed one by one.
        xcb_disconnect(impl_->c);
    }
}

// For waiting in poll or the like. It becomes readable only for data not yet read; events that xcb
// took in while waiting for a reply sit in its own queue until HandleEvents fetches them.
int MapWindow::Fd() const {
    return xcb_get_file_descriptor(impl_->c);
}

unsigned long MapWindow::WindowId() const {
    return impl_->window;
}

// Empties the event queue and paints at most once, however many exposes and resizes were waiting.
// False means that the window was closed or the connection is lost.
bool MapWindow::HandleEvents() {
    Impl& m = *impl_;
    bool repaint = false;
    while (xcb_generic_event_t* e = xcb_poll_for_event(m.c)) {
        // The top bit marks events sent by another client. A window manager's close request comes
        // that way, as 161 instead of 33, and would match no case without the mask.
        switch (e->response_type & ~0x80) {
            case XCB_EXPOSE:
                repaint = true;
                break;
            case XCB_CONFIGURE_NOTIFY: {
                auto* ce = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                // Plain moves send this event too. Only a new size needs another pixmap and a
                // repaint.
                if (ce->window == m.window && (ce->width != m.width || ce->height != m.height)) {
                    m.width = ce->width;
                    m.height = ce->height;
                    m.MakePixmap();
                    repaint = true;
                }
                break;
            }
            case XCB_CLIENT_MESSAGE: {
                auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (cm->type == m.wmProtocols && cm->data.data32[0] == m.wmDelete) {
                    m.closed = true;
                }
                break;
            }
            default:
                break;
        }
        std::free(e);
    }
    // The poll returns null both for an empty queue and for a broken connection, so the two are
    // told apart here.
    if (xcb_connection_has_error(m.c) != 0) {
        return false;
    }
    if (repaint) {
        m.Paint();
    }
    return !m.closed;
}

void MapWindow::Show(const MapView& view) {
    Impl& m = *impl_;
    // Called on its own line and not inside the condition below, where an earlier false would skip
    // it and leave the index with old overlays.
    const bool newPois = m.pois.Update(view.overlays);
    const bool same =
        m.painted && !newPois && m.view.status == view.status &&
        m.view.car.valid == view.car.valid && m.view.car.where.lon == view.car.where.lon &&
        m.view.car.where.lat == view.car.where.lat && m.view.car.heading == view.car.heading &&
        m.view.route.size() == view.route.size() &&
        std::equal(
            m.view.route.begin(), m.view.route.end(), view.route.begin(),
            [](track::LonLat a, track::LonLat b) { return a.lon == b.lon && a.lat == b.lat; });
    // Stored even when nothing is painted, field by field, so that the overlays are not copied a
    // second time next to the index.
    m.view.car = view.car;
    m.view.route = view.route;
    m.view.status = view.status;
    if (!same) {
        m.Paint();
        m.painted = true;
    }
}

bool MapWindow::BringToFront() {
    Impl& m = *impl_;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m.c, m.window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // A window manager acts on the request; without one the raise and the focus below do it.
    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = m.window;
    ev.type = m.netActive;
    ev.data.data32[0] = 1;  // from an application
    ev.data.data32[1] = XCB_CURRENT_TIME;
    // The request goes to the root window with the substructure masks, which is where a window
    // manager listens for it.
    xcb_send_event(m.c, 0, m.screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_set_input_focus(m.c, XCB_INPUT_FOCUS_POINTER_ROOT, m.window, XCB_CURRENT_TIME);
    xcb_flush(m.c);
    return true;
}

// Paints the stored view without the comparison that Show makes.
void MapWindow::Redraw() {
    impl_->Paint();
}

}  // namespace ks::navsim
