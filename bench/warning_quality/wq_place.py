"""Where the benchmark puts its cameras on a trace: real ones on the road watching the direction
of travel, and decoys a driver must not hear. Seeded: the same trace and seed give the same
places."""
import bisect
import math
import random
import zlib

from wq_trace import EARTH_RADIUS_M, angle_between, bearing, distance, moved

SLOT_M = 1000.0  # a POI a slot: real cameras on even slots, about every 2 km, decoys between
# In town the approaches are short: slots half as long where the car drives slower than 50 km/h,
# so that the slow parts get their share of cameras.
SLOW_SLOT_M = 500.0
SLOW_MS = 50 / 3.6
SLOT_MARGIN = 0.2  # the part of a slot at each end where no POI goes
TRIES = 40
OTHER_CARRIAGEWAY_M = 10.0  # left of the car: all three traces drive on the right
PARALLEL_M = (40.0, 80.0)
MOVING_MS = 4.0  # 14 km/h: a camera is placed where the car drives, not where it stands
APPROACH_S = 40.0  # before the pass, no gap the drive tool would serve as no fix
# Where a camera could be found from: the longest lead (20 s) with room to spare. No POI may be
# in reach of the car from a second stretch of the trace, nor while another is.
REACH_S = 24.0
REACH_EXTRA_M = 100.0
PASSED_M = 150.0  # behind the car farther than this, a POI no longer counts as near
BACKTRACK_M = 25.0  # on the approach the distance to a POI only shrinks (no U-turn)
AHEAD_DEG = 60.0  # seen from elsewhere: in reach and this near the car's course
COURSE_SPAN_M = 20.0
# A camera stands on a road, not in a corner or a roundabout, where the direction it watches
# (and so the other carriageway) would mean nothing: within 40 m either side the course stays
# within 20 degrees of the one at the camera. Bends of a motorway or a main road stay in.
STRAIGHT_M = 40.0
STRAIGHT_DEG = 20.0

# Each kind is an overlay type of its own in catalogue.reg, so that its sounds tell it apart.
TYPES = {"camera": "Camera", "opposite": "Opposite", "parallel": "Parallel"}


def _course(trace, i):
    """The direction of travel at fix i: the receiver's course, else the chord across it."""
    f = trace.fixes[i]
    if f.course is not None and trace.speed(i) >= MOVING_MS:
        return f.course
    a, b = i, i
    while a > 0 and distance(trace.fixes[a].lat, trace.fixes[a].lon, f.lat, f.lon) < COURSE_SPAN_M:
        a -= 1
    while (b + 1 < len(trace.fixes)
           and distance(f.lat, f.lon, trace.fixes[b].lat, trace.fixes[b].lon) < COURSE_SPAN_M):
        b += 1
    fa, fb = trace.fixes[a], trace.fixes[b]
    return bearing(fa.lat, fa.lon, fb.lat, fb.lon)


def _straight_here(trace, i, along, course):
    j = i
    while j > 0 and along[i] - along[j - 1] <= STRAIGHT_M:
        j -= 1
    k = i
    while k + 1 < len(along) and along[k + 1] - along[i] <= STRAIGHT_M:
        k += 1
    return all(angle_between(_course(trace, m), course) <= STRAIGHT_DEG for m in range(j, k + 1))


def _reach(trace, j):
    return REACH_S * max(trace.speed(j), 0.0) + REACH_EXTRA_M


def _heading(trace, j):
    """The receiver's course at fix j, else the leg out of it (cheap: for the far checks)."""
    f = trace.fixes[j]
    if f.course is not None:
        return f.course
    g = trace.fixes[j + 1] if j + 1 < len(trace.fixes) else f
    h = trace.fixes[j - 1] if j > 0 else f
    return bearing(h.lat, h.lon, g.lat, g.lon)


def _footprint(trace, i, lat, lon):
    """(first, last) fix indices during which a POI at lat/lon, passed at fix i, is near the
    car; None when the car turns back on it while it is in reach, or when it lies ahead of the
    car in reach from another stretch of the trace."""
    n = len(trace.fixes)
    # A plane about the POI: exact enough for what is within a few kilometres.
    kx = math.radians(1.0) * EARTH_RADIUS_M * math.cos(math.radians(lat))
    ky = math.radians(1.0) * EARTH_RADIUS_M
    d = [math.hypot((f.lon - lon) * kx, (f.lat - lat) * ky) for f in trace.fixes]
    first = i
    farthest = d[i]
    while first > 0 and d[first - 1] < _reach(trace, first - 1):
        first -= 1
        if d[first] < farthest - BACKTRACK_M:
            return None
        farthest = max(farthest, d[first])
    last = i
    while last + 1 < n and d[last + 1] < PASSED_M:
        last += 1
    for j in list(range(0, first)) + list(range(last + 1, n)):
        if d[j] < _reach(trace, j):
            f = trace.fixes[j]
            if angle_between(_heading(trace, j), bearing(f.lat, f.lon, lat, lon)) < AHEAD_DEG:
                return None
    return first, last


def _kind_of_slot(k):
    return "camera" if k % 2 == 0 else ("opposite" if k % 4 == 1 else "parallel")


def place(trace, name, seed):
    """The POIs of one trace, each a dict: id, kind, lat, lon, direction (degrees the camera
    watches), pass_t (trace seconds when the car is beside it), and for the decoys
    side, offset_m and watch (same or opposite to the car)."""
    rng = random.Random(seed * 1000003 + zlib.crc32(name.encode()))
    fixes = trace.fixes
    along = [0.0]
    for a, b in zip(fixes, fixes[1:]):
        along.append(along[-1] + distance(a.lat, a.lon, b.lat, b.lon))
    taken = []  # footprints of the POIs placed, in order
    pois = []
    k = 1
    start = SLOT_M
    while start + SLOT_M <= along[-1]:
        kind = _kind_of_slot(k)
        ahead = sorted(trace.speed(j) for j in range(bisect.bisect_left(along, start),
                                                      bisect.bisect_right(along, start + SLOT_M)))
        length = SLOW_SLOT_M if ahead and ahead[len(ahead) // 2] < SLOW_MS else SLOT_M
        lo = bisect.bisect_left(along, start + SLOT_MARGIN * length)
        hi = bisect.bisect_right(along, start + (1 - SLOT_MARGIN) * length)
        start += length
        candidates = list(range(lo, hi))
        rng.shuffle(candidates)
        # The decoy's own draws are made once a slot, so that a rejected try does not shift them.
        side = rng.choice((-1, 1))
        offset = rng.uniform(*PARALLEL_M)
        watch_same = rng.random() < 0.5
        for i in candidates[:TRIES]:
            t = fixes[i].t
            if trace.speed(i) < MOVING_MS or trace.longest_gap(t - APPROACH_S, t + 2.0) > 2.5:
                continue
            course = _course(trace, i)
            if not _straight_here(trace, i, along, course):
                continue
            if kind == "camera":
                lat, lon, watches = fixes[i].lat, fixes[i].lon, course
                extra = {}
            elif kind == "opposite":
                lat, lon = moved(fixes[i].lat, fixes[i].lon, course - 90.0, OTHER_CARRIAGEWAY_M)
                watches = course + 180.0
                extra = {"side": "left", "offset_m": OTHER_CARRIAGEWAY_M, "watch": "opposite"}
            else:
                lat, lon = moved(fixes[i].lat, fixes[i].lon, course + 90.0 * side, offset)
                watches = course if watch_same else course + 180.0
                extra = {"side": "right" if side > 0 else "left", "offset_m": round(offset, 1),
                         "watch": "same" if watch_same else "opposite"}
            lat, lon = round(lat, 5), round(lon, 5)  # the overlay's unit
            foot = _footprint(trace, i, lat, lon)
            if foot is None or any(not (foot[1] + 2 < a or b + 2 < foot[0]) for a, b in taken):
                continue
            taken.append(foot)
            poi = {"id": f"{name}-{k:04d}", "kind": kind, "type": TYPES[kind], "lat": lat, "lon": lon,
                   "direction": int(round(watches)) % 360, "pass_t": round(t, 3)}
            poi.update(extra)
            pois.append(poi)
            break
        k += 1
    return pois


def csv_of(pois, kind):
    """The CSV that kerbsentry-ov2 write reads, for the POIs of one kind."""
    lines = ["longitude,latitude,name,direction"]
    for p in pois:
        if p["kind"] == kind:
            lines.append(f"{p['lon']:.5f},{p['lat']:.5f},{p['id']},{p['direction']}")
    return "\n".join(lines) + "\n"

