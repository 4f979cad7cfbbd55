#pragma once
// The navigator's window under X11: class "MunichWinClass", title "TomTom Navigator", a plain
// map of the route, the overlays' POIs and the car, centred on the car.

#include <memory>
#include <string>
#include <vector>

#include "map_data.h"
#include "options.h"
#include "track.h"

namespace ks::navsim {

inline constexpr char kWindowClass[] = "MunichWinClass";
inline constexpr char kWindowTitle[] = "TomTom Navigator";

struct MapView {
    track::Fix car;
    std::vector<track::LonLat> route;
    std::vector<OverlayPois> overlays;
    std::string status;  // one line at the top
};

class MapWindow {
  public:
    // Opens the display named by DISPLAY and maps the window; none with a message on failure.
    static std::unique_ptr<MapWindow> Open(const Geometry& geometry, const std::string& instance,
                                           double metresPerPixel, std::string& error);
    ~MapWindow();

    // The connection's socket, to wait on.
    int Fd() const;
    // Handles the pending events; false once the window was closed or the display is gone.
    bool HandleEvents();
    void Show(const MapView& view);
    // Raises the window and asks for the focus.
    bool BringToFront();
    unsigned long WindowId() const;

  private:
    MapWindow() = default;
    void Redraw();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ks::navsim
