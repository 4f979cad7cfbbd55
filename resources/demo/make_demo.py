#!/usr/bin/env python3
"""Builds the demo map: the route (GPX track, one point a second), the overlay files of every
camera kind (written by gpsbabel from GPX waypoints), the registry seed that sets up the map and
the overlay types, and a predicted timeline of the warnings a driver should hear.

The outputs are committed; run this (needs python3 and gpsbabel) after changing the layout.
Usage: make_demo.py  (writes next to itself)
"""

import math
import os
import subprocess
import tempfile
from datetime import datetime, timedelta, timezone

HERE = os.path.dirname(os.path.abspath(__file__))
EARTH = 6378137.0

MAP_NAME = "Demo"
MAP_FOLDER = "\\TomTom\\Maps\\Demo\\"
SOUNDS = "\\Program Files\\Kerbsentry\\sounds\\"

# The road: a polyline in local metres (east, north) around the origin, driven from its start.
ORIGIN = (8.5000, 47.3600)  # longitude, latitude
ROAD = [(0.0, 0.0), (0.0, 3200.0), (4300.0, 3200.0)]
TURN_RADIUS = 120.0

# Speed profile: (distance along the road in metres, km/h); linear in between.
SPEEDS = [(0, 0), (120, 72), (1450, 72), (1600, 54), (2250, 54), (2450, 72), (3000, 72),
          (3150, 45), (3400, 45), (3600, 90), (5900, 90), (6050, 45), (7000, 45), (7120, 0)]

# Overlay types of the demo catalogue, in catalogue order. stem = the file stem the program
# derives from the name (service types: every character but ASCII letters and digits -> "_").
TYPES = [
    dict(name="Speed camera 50", id=101, cat=1, image="speed50", speed=1, limit=50,
         sounds=["first_warning", "too_fast", "last_warning", ""]),
    dict(name="Speed camera 80", id=102, cat=1, image="speed80", speed=1, limit=80,
         sounds=["first_warning", "too_fast", "last_warning", ""]),
    dict(name="Red light camera", id=103, cat=1, image="redlight", red=1, limit=0,
         sounds=["redlight_first", "", "redlight_last", ""]),
    dict(name="Average speed check", id=104, cat=2, image="section", section=1, limit=80,
         sounds=["section_first", "section_speeding", "last_warning", "section_end"]),
]
OWN_TYPE = dict(name="Kerbsentry", id=0, cat=-1, image="kerbsentry", sounds=["first_warning", "", "last_warning", ""])

# Cameras: (type index, distance along the road, offset to the right of the road in metres,
# what a person should notice).
CAMERAS = [
    (0, 1000, 8, "speed camera, limit 50, passed at 72 km/h: first warning, too fast, last warning"),
    (2, 2100, 6, "red-light camera at a crossing, passed at 54 km/h: first and last warning"),
    (1, 2700, 330, "speed camera on a parallel road 330 m to the right: outside the detection angle, never warned"),
    (3, 4300, 8, "average speed check starts: section screen with the average speed"),
    (3, 5700, 8, "average speed check ends: end-of-section sound"),
    (0, 6700, -24, "speed camera on the opposite carriageway, passed at 45 km/h: warned (no direction in overlay files), not too fast"),
]


def safe_stem(t):
    if t["id"] <= 0:
        return t["name"]
    return "".join(c if c.isascii() and c.isalnum() else "_" for c in t["name"])


def polyline():
    """The road with its corner rounded: a dense list of (east, north) points."""
    (x0, y0), (x1, y1), (x2, y2) = ROAD
    pts = []
    step = 5.0
    n = int((y1 - TURN_RADIUS - y0) / step)
    pts += [(x0, y0 + i * step) for i in range(n + 1)]
    cx, cy = x1 + TURN_RADIUS, y1 - TURN_RADIUS
    for i in range(1, 30):
        a = math.pi - (math.pi / 2) * i / 30
        pts.append((cx + TURN_RADIUS * math.cos(a), cy + TURN_RADIUS * math.sin(a)))
    n = int((x2 - (x1 + TURN_RADIUS)) / step)
    pts += [(x1 + TURN_RADIUS + i * step, y1) for i in range(n + 1)]
    return pts


def to_lonlat(e, n):
    lat = ORIGIN[1] + math.degrees(n / EARTH)
    lon = ORIGIN[0] + math.degrees(e / (EARTH * math.cos(math.radians(ORIGIN[1]))))
    return lon, lat


def along(pts, s):
    """Point and heading (degrees, 0 north, clockwise) at distance s along the polyline."""
    acc = 0.0
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        seg = math.hypot(bx - ax, by - ay)
        if acc + seg >= s or (bx, by) == pts[-1]:
            f = min(1.0, (s - acc) / seg) if seg else 0.0
            heading = math.degrees(math.atan2(bx - ax, by - ay)) % 360.0
            return (ax + f * (bx - ax), ay + f * (by - ay)), heading
        acc += seg
    return pts[-1], 0.0


def speed_at(s):
    for (s0, v0), (s1, v1) in zip(SPEEDS, SPEEDS[1:]):
        if s0 <= s <= s1:
            return v0 + (v1 - v0) * (s - s0) / (s1 - s0)
    return 0.0


def drive():
    """One sample a second: (t, lon, lat, km/h, heading)."""
    pts = polyline()
    samples = []
    s, t = 0.0, 0
    end = SPEEDS[-1][0]
    while s < end:
        (e, n), heading = along(pts, s)
        v = speed_at(s)
        lon, lat = to_lonlat(e, n)
        samples.append((t, lon, lat, v, heading))
        s += max(v, 3.0) / 3.6  # creep off the start line
        t += 1
    (e, n), heading = along(pts, end)
    samples.append((t, *to_lonlat(e, n), 0.0, heading))
    return samples


def camera_positions():
    pts = polyline()
    out = []
    for ti, s, right, note in CAMERAS:
        (e, n), h = along(pts, s)
        hr = math.radians(h + 90.0)
        out.append((ti, *to_lonlat(e + right * math.sin(hr), n + right * math.cos(hr)), note))
    return out


def write_gpx_track(samples, path):
    start = datetime(2026, 6, 1, 9, 0, 0, tzinfo=timezone.utc)
    with open(path, "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<gpx version="1.0" creator="kerbsentry make_demo.py" '
                'xmlns="http://www.topografix.com/GPX/1/0">\n')
        f.write(f'<trk><name>Kerbsentry demo drive</name><trkseg>\n')
        for t, lon, lat, v, h in samples:
            stamp = (start + timedelta(seconds=t)).strftime("%Y-%m-%dT%H:%M:%SZ")
            f.write(f'<trkpt lat="{lat:.7f}" lon="{lon:.7f}"><time>{stamp}</time>'
                    f'<course>{h:.1f}</course><speed>{v / 3.6:.2f}</speed></trkpt>\n')
        f.write('</trkseg></trk>\n</gpx>\n')


def write_overlays(cams, folder):
    for ti, t in enumerate(TYPES + [OWN_TYPE]):
        mine = [c for c in cams if c[0] == ti]
        if not mine:
            continue
        with tempfile.NamedTemporaryFile("w", suffix=".gpx", delete=False) as g:
            g.write('<?xml version="1.0"?>\n<gpx version="1.1" creator="make_demo" '
                    'xmlns="http://www.topografix.com/GPX/1/1">\n')
            for k, (_, lon, lat, _) in enumerate(mine):
                g.write(f'<wpt lat="{lat:.5f}" lon="{lon:.5f}"><name>{t["name"]} {k + 1}</name></wpt>\n')
            g.write('</gpx>\n')
        out = os.path.join(folder, safe_stem(t) + ".ov2")
        subprocess.run(["gpsbabel", "-i", "gpx", "-f", g.name, "-o", "tomtom", "-F", out], check=True)
        os.unlink(g.name)


def reg_string(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def dword(v):
    return f"dword:{v & 0xffffffff:08x}"


def write_registry(path):
    root = "HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry"
    lines = ["Windows Registry Editor Version 5.00", ""]

    def key(sub, values):
        lines.append(f"[{root}{sub}]")
        for name, value in values:
            lines.append(f"{reg_string(name)}={value}")
        lines.append("")

    key("", [("Language", dword(9)), ("ShowWarningInfo", dword(1)),
             ("DetectionInterval", dword(1000)), ("SpeedUnit", dword(0))])
    key("\\LastUsedMap", [("Name", reg_string(MAP_NAME)), ("Path", reg_string(MAP_FOLDER))])
    key("\\Countries", [("Count", dword(1)), (MAP_NAME, dword(41))])
    key("\\Countries\\Country0", [("Name", reg_string("Demoland")), ("ID", dword(41))])
    key("\\TypeCategories", [("Count", dword(2))])
    key("\\TypeCategories\\TypeCategory0", [("Name", reg_string("Fixed cameras")), ("ID", dword(1)),
                                            ("ParentID", dword(0))])
    key("\\TypeCategories\\TypeCategory1", [("Name", reg_string("Average speed checks")),
                                            ("ID", dword(2)), ("ParentID", dword(0))])
    all_types = TYPES + [OWN_TYPE]
    key("\\Types", [("Count", dword(len(all_types))), ("NonSyncableTypeID", dword(0))])
    for n, t in enumerate(all_types):
        values = [("Name", reg_string(t["name"])), ("ID", dword(t["id"])),
                  ("CategoryID", dword(t["cat"])), ("Synchronize", dword(1 if t["cat"] > 0 else 0)),
                  ("RedLightCamera", dword(t.get("red", 0))), ("SpeedCamera", dword(t.get("speed", 0))),
                  ("SectionCamera", dword(t.get("section", 0))), ("SpeedLimit", dword(t.get("limit", 0))),
                  ("Described", dword(0)), ("Detect", dword(1)), ("DetectionAngle", dword(25))]
        for slot, (time, sound) in enumerate(zip([30, 20, 10, 15], t["sounds"])):
            give = 1 if sound else 0
            values += [(f"GiveWarning{slot:02d}", dword(give)), (f"TimeWarning{slot:02d}", dword(time)),
                       (f"SoundWarning{slot:02d}", reg_string(SOUNDS + sound + ".wav" if sound else ""))]
        values.append(("SectionTimeout", dword(5)))
        key(f"\\Types\\Type{n}", values)
    with open(path, "w", newline="\r\n") as f:
        f.write("\n".join(lines))


# A second, independent reading of the detection rules, to predict what the demo shows.
def distance(a, b):
    la1, la2 = math.radians(a[1]), math.radians(b[1])
    dla, dlo = la2 - la1, math.radians(b[0] - a[0])
    h = math.sin(dla / 2) ** 2 + math.cos(la1) * math.cos(la2) * math.sin(dlo / 2) ** 2
    return 2 * EARTH * math.asin(min(1.0, math.sqrt(h)))


def bearing(a, b):
    return math.degrees(math.atan2(b[0] - a[0], b[1] - a[1])) % 360.0


def predict(samples, cams):
    # POIs as the overlay files hold them: whole 1/100000 degrees.
    cams = [(ti, int(lon * 1e5) * 1e-5, int(lat * 1e5) * 1e-5, note) for ti, lon, lat, note in cams]
    events = []
    first = speed = last = False
    section, start, sdist, stick, ltick, avg = 0, None, 0.0, 0, 0, 0.0
    end_state, end_cam, end_dist = 0, None, 0.0
    last_speeding, section_shown, end_sound = 0, False, ""
    for t, lon, lat, v, h in samples:
        now = t * 1000
        kmh, hd = int(v), int(h)
        p = (int(lon * 1e6) * 1e-6, int(lat * 1e6) * 1e-6)
        hits = []
        for ci, (ti, clon, clat, _) in enumerate(cams):
            q = (clon, clat)
            d = distance(p, q)
            if not d < 30 * kmh * 1000.0 / 3600.0:
                continue
            b, a = bearing(p, q), 25.0
            if hd + a > 360.0 and b < hd - a:
                b += 360.0
            if hd - a < 0.0 and b > hd + a:
                b -= 360.0
            if -a <= b - hd <= a:
                hits.append((d, ci, ti))
        hits.sort()
        sec = next((x for x in hits if TYPES[x[2]].get("section")), None)
        if sec:
            if section == 0:
                section, start, sdist, end_state = 1, sec[1], sec[0], 0
            elif section in (1, 2) and sec[0] < sdist:
                start, sdist = sec[1], sec[0]
            elif section == 4 and sec[1] != start and end_state != 3:
                if end_state == 1 and sec[1] != end_cam:
                    cur = distance(p, cams[end_cam][1:3])
                    if sec[0] < cur:
                        end_cam, end_dist = sec[1], sec[0]
                else:
                    end_state, end_cam, end_dist = 1, sec[1], sec[0]
        if section in (1, 2):
            d = distance(p, cams[start][1:3])
            if d < 100.0:
                section = 2
            if d > sdist:
                if section == 2:
                    section, stick, ltick, avg, d = 4, now, now, 0.0, 0.0
                else:
                    section = 0
            sdist = d
        if section == 4:
            sdist += (now - ltick) * kmh / 3600.0
            ltick = now
            el = now - stick
            avg = sdist * 3600.0 / el if el > 0 else 0.0
            if end_state in (1, 3):
                e = distance(p, cams[end_cam][1:3])
                if e < 100.0:
                    end_state = 3
                if e > end_dist and end_state == 3:
                    section = end_state = 0
                end_dist = e
        if not hits:
            first = speed = last = False
        else:
            d, ci, ti = hits[0]
            ty = TYPES[ti]
            if not (section == 4 and ty.get("section")):
                lastd = 10 * kmh / 3.6
                spd = 20 * kmh / 3.6 if ty["limit"] > 0 else lastd
                if speed and d > spd:
                    speed = False
                if last and d > lastd:
                    last = False
                if d > spd and not first:
                    events.append((t, ty["sounds"][0], f"first warning, {ty['name']}, {int(d)} m"))
                    first = True
                if d < spd and d > lastd and not speed:
                    if ty["limit"] > 0 and kmh >= ty["limit"]:
                        events.append((t, ty["sounds"][1], f"too fast: {kmh} km/h, limit {ty['limit']}"))
                    speed = True
                if d < lastd and not last:
                    events.append((t, ty["sounds"][2], f"last warning, {ty['name']}, {int(d)} m"))
                    last = True
        if section == 4:
            st = TYPES[cams[start][0]]
            if not section_shown:
                events.append((t, "", "section screen shown"))
            section_shown = True
            if st["limit"] > 0 and avg >= st["limit"] and (now - last_speeding > 15000 or last_speeding == 0):
                events.append((t, st["sounds"][1], f"average {int(avg)} km/h, limit {st['limit']}"))
                last_speeding = now
            end_sound = st["sounds"][3]
        else:
            if section_shown:
                events.append((t, end_sound, "section screen hidden"))
                section_shown = False
            last_speeding = 0
    return events


def main():
    samples = drive()
    cams = camera_positions()
    mapdir = os.path.join(HERE, "map")
    os.makedirs(mapdir, exist_ok=True)
    for f in os.listdir(mapdir):
        os.unlink(os.path.join(mapdir, f))
    write_gpx_track(samples, os.path.join(HERE, "route.gpx"))
    write_overlays(cams, mapdir)
    write_registry(os.path.join(HERE, "registry.reg"))
    with open(os.path.join(HERE, "cameras.txt"), "w") as f:
        f.write("# type\tlongitude\tlatitude\twhat to notice\n")
        for ti, lon, lat, note in cams:
            f.write(f"{TYPES[ti]['name']}\t{lon:.5f}\t{lat:.5f}\t{note}\n")
    with open(os.path.join(HERE, "images.txt"), "w") as f:
        for t in TYPES + [OWN_TYPE]:
            f.write(f"{t['image']}.bmp\t{safe_stem(t)}.bmp\n")
    events = predict(samples, cams)
    with open(os.path.join(HERE, "expected.txt"), "w") as f:
        f.write("# second\tsound\twhat happens (predicted from the route and the overlays)\n")
        for t, sound, what in events:
            f.write(f"{t}\t{sound or '-'}\t{what}\n")
    print(f"{len(samples)} s of driving, {len(cams)} cameras, {len(events)} events")
    for t, sound, what in events:
        print(f"{t:4d}s  {sound or '-':18s} {what}")


if __name__ == "__main__":
    main()
