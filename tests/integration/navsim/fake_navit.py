#!/usr/bin/python3
"""A stand-in for Navit's D-Bus service: the few calls navsim --navit makes, on the session bus.

usage: fake_navit.py VEHICLE DRAWS READY

VEHICLE is a JSON file the test rewrites at will, read at every call:
  {"fix_type": "2", "lon": 9.5, "lat": 47.2, "speed": 36, "moving": true, "time": "live"}
With "moving" the vehicle goes north at its speed from lat; with "time": "live" its fix time is
the current second, otherwise the text given. Every draw() call appends a line to DRAWS.
READY is created once the service's name is owned, as Navit is up before navsim follows it.
"""
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

SERVICE = "org.navit_project.navit"
OBJECT = "/org/navit_project/navit/default_navit"
INTERFACE = "org.navit_project.navit.navit"
METRES_PER_DEGREE = 111195.0


class FakeNavit(dbus.service.Object):
    def __init__(self, bus, vehicle, draws):
        super().__init__(bus, OBJECT)
        self.vehicle_file = vehicle
        self.draws = draws
        self.started = int(time.time())

    def vehicle(self):
        try:
            with open(self.vehicle_file) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {"fix_type": "0"}

    @dbus.service.method(INTERFACE, in_signature="s", out_signature="s")
    def evaluate(self, expression):
        v = self.vehicle()
        second = int(time.time())
        lat = v.get("lat", 0.0)
        if v.get("moving"):
            lat += v.get("speed", 0) / 3.6 * (second - self.started) / METRES_PER_DEGREE
        live = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(second))
        answers = {
            "vehicle.position_fix_type": str(v.get("fix_type", "0")),
            "vehicle.position_coord_geo": "%f %f" % (v.get("lon", 0.0), lat),
            "vehicle.position_speed": "%f" % v.get("speed", 0),
            "vehicle.position_direction": "%f" % v.get("direction", 0),
            "vehicle.position_time_iso8601": live if v.get("time", "live") == "live" else v["time"],
        }
        return answers.get(expression, "(no text[none])")

    @dbus.service.method(INTERFACE, in_signature="", out_signature="")
    def draw(self):
        with open(self.draws, "a") as f:
            f.write("draw\n")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(SERVICE, bus)
    navit = FakeNavit(bus, sys.argv[1], sys.argv[2])
    open(sys.argv[3], "w").close()
    loop = GLib.MainLoop()
    GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, 15, loop.quit)
    loop.run()
    del navit, name


if __name__ == "__main__":
    main()
