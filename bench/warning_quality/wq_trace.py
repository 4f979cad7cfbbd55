"""A recorded car trace as the benchmark sees it: fixes on a time line from the first fix, and
the sphere geometry the placement and the scoring share."""
import datetime
import math
import re
import statistics
import xml.etree.ElementTree as ET

EARTH_RADIUS_M = 6371008.8
# The drive tool serves no fix across a longer silence of the receiver.
LONGEST_HELD_GAP_S = 5.0


def distance(lat1, lon1, lat2, lon2):
    """Metres along the sphere (haversine)."""
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dp, dl = p2 - p1, math.radians(lon2 - lon1)
    a = math.sin(dp / 2) ** 2 + math.cos(p1) * math.cos(p2) * math.sin(dl / 2) ** 2
    return 2 * EARTH_RADIUS_M * math.asin(min(1.0, math.sqrt(a)))


def bearing(lat1, lon1, lat2, lon2):
    """Initial course from the first point to the second, degrees clockwise from north."""
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dl = math.radians(lon2 - lon1)
    y = math.sin(dl) * math.cos(p2)
    x = math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl)
    return math.degrees(math.atan2(y, x)) % 360.0


def moved(lat, lon, course, metres):
    """The point metres away on course (a plane step: the offsets here are under 100 m)."""
    c = math.radians(course)
    dlat = metres * math.cos(c) / EARTH_RADIUS_M
    dlon = metres * math.sin(c) / (EARTH_RADIUS_M * math.cos(math.radians(lat)))
    return lat + math.degrees(dlat), lon + math.degrees(dlon)


def angle_between(a, b):
    """The smaller angle between two courses, 0 to 180 degrees."""
    d = abs(a - b) % 360.0
    return 360.0 - d if d > 180.0 else d


class Fix:
    __slots__ = ("t", "lat", "lon", "speed", "course")

    def __init__(self, t, lat, lon, speed=None, course=None):
        self.t = t  # seconds after the first fix
        self.lat = lat
        self.lon = lon
        self.speed = speed  # the receiver's, m/s, or None
        self.course = course  # the receiver's, degrees, or None


def _seconds(text):
    text = text.strip().replace("Z", "+00:00")
    # Python before 3.11 takes only 3 or 6 decimals of a second.
    m = re.match(r"(.*T\d\d:\d\d:\d\d)(\.\d+)?(.*)$", text)
    frac = float(m.group(2)) if m.group(2) else 0.0
    stamp = datetime.datetime.fromisoformat(m.group(1) + (m.group(3) or "+00:00"))
    if stamp.tzinfo is None:
        stamp = stamp.replace(tzinfo=datetime.timezone.utc)
    return stamp.timestamp() + frac


def _child(element, name):
    for c in element:
        if c.tag == name or c.tag.endswith("}" + name):
            return c
    return None


def read_gpx(path):
    """The track points with a time, in order; a point whose time does not come after the one
    before is dropped, as the drive tool drops it."""
    fixes = []
    start = None
    last = None
    for _, element in ET.iterparse(path):
        if not (element.tag == "trkpt" or element.tag.endswith("}trkpt")):
            continue
        time = _child(element, "time")
        if time is None or not time.text:
            continue
        when = _seconds(time.text)
        if last is not None and when <= last:
            continue
        last = when
        if start is None:
            start = when
        speed = _child(element, "speed")
        course = _child(element, "course")
        fixes.append(Fix(when - start, float(element.get("lat")), float(element.get("lon")),
                         float(speed.text) if speed is not None and speed.text else None,
                         float(course.text) if course is not None and course.text else None))
        element.clear()
    return Trace(fixes)


class Trace:
    def __init__(self, fixes):
        self.fixes = fixes
        self.times = [f.t for f in fixes]

    def speed(self, i):
        """The receiver's speed at fix i, else that of the leg into it (m/s)."""
        f = self.fixes[i]
        if f.speed is not None:
            return f.speed
        j = i - 1 if i > 0 else min(i + 1, len(self.fixes) - 1)
        if j == i:
            return 0.0
        g = self.fixes[j]
        return distance(f.lat, f.lon, g.lat, g.lon) / abs(f.t - g.t)

    def index_at(self, t):
        """The index of the last fix at or before t (0 before the first)."""
        lo, hi = 0, len(self.times)
        while lo < hi:
            mid = (lo + hi) // 2
            if self.times[mid] <= t:
                lo = mid + 1
            else:
                hi = mid
        return max(0, lo - 1)

    def window(self, t0, t1):
        """Indices of the fixes with t0 <= t <= t1."""
        i = self.index_at(t0)
        if self.times[i] < t0:
            i += 1
        while i < len(self.fixes) and self.times[i] <= t1:
            yield i
            i += 1

    def position_at(self, t):
        """The position on the line between the fixes around t."""
        i = self.index_at(t)
        f = self.fixes[i]
        if i + 1 >= len(self.fixes) or t <= f.t:
            return f.lat, f.lon
        g = self.fixes[i + 1]
        a = min(1.0, (t - f.t) / (g.t - f.t))
        return f.lat + a * (g.lat - f.lat), f.lon + a * (g.lon - f.lon)

    def robust_position(self, t, half_width=2.5):
        """Where the car was at t: the median of the fixes within half_width seconds (so that a
        fix or two thrown aside by the receiver do not move it), else the nearest fix."""
        near = list(self.window(t - half_width, t + half_width))
        if not near:
            i = self.index_at(t)
            if i + 1 < len(self.fixes) and abs(self.times[i + 1] - t) < abs(self.times[i] - t):
                i += 1
            near = [i]
        return (statistics.median(self.fixes[i].lat for i in near),
                statistics.median(self.fixes[i].lon for i in near))

    def local_speed(self, t, half_width=10.0):
        """The median of the speeds within half_width seconds of t (m/s)."""
        near = list(self.window(t - half_width, t + half_width)) or [self.index_at(t)]
        return statistics.median(self.speed(i) for i in near)

    def longest_gap(self, t0, t1):
        """The longest time without a fix between t0 and t1 (s), counting the edges."""
        idx = list(self.window(t0, t1))
        if not idx:
            return t1 - t0
        edges = [t0] + [self.times[i] for i in idx] + [t1]
        return max(b - a for a, b in zip(edges, edges[1:]))
