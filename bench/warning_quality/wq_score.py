"""The warning-quality figures of one drive, from the trace, the POIs placed on it and the events
the drive tool printed: nothing here knows how the warnings are decided.

Time: an event's t is milliseconds after the trace's first fix (the drive tool plays the trace
from its first fix, one tick a second, and the position of a tick lies on the trace at t / 1000
seconds; the few milliseconds past the second are the virtual navigator's answer).
"""
import re

from wq_trace import angle_between, bearing, distance

MOVING_MS = 5 / 3.6  # slower than this the car stands
STEADY_MIN_MS = 30 / 3.6
SLOW_MS = 50 / 3.6  # an approach slower than this is a slow (town) one
STEADY_SPREAD = 0.10  # every speed of the approach within 10 % of its median
STEADY_GAP_S = 2.5
STEADY_EXTRA_S = 2.0  # the approach looked at: the lead time and this much before it
LEAD_TOLERANCE_S = 2.0
# Out of range: farther from where the car was than the warning's lead time at the car's speed
# could explain, with this much to spare for a speed that changes.
RANGE_SPEED_FACTOR = 1.5
RANGE_SPEED_EXTRA_MS = 20 / 3.6
RANGE_EXTRA_M = 50.0
WARNING_SLOTS = {"00": "first", "01": "speeding", "02": "last"}


def read_catalogue(text):
    """{sound file: (type name, warning)} and {type name: {warning: lead seconds, "angle":
    detection angle}} of a .reg catalogue: what tells the events' sounds apart."""
    sounds, leads = {}, {}
    for block in re.split(r"^\[", text, flags=re.M):
        if not re.match(r"[^\]]*\\Types\\Type\d+\]", block):
            continue
        values = dict(re.findall(r'^"([^"]+)"=(.*)$', block, flags=re.M))
        name = values.get("Name", '""').strip('"')
        leads[name] = {}
        for slot, warning in WARNING_SLOTS.items():
            sound = values.get("SoundWarning" + slot, '""').strip('"').replace("\\\\", "\\")
            if sound:
                sounds[sound] = (name, warning)
            time = values.get("TimeWarning" + slot)
            if time and time.startswith("dword:"):
                leads[name][warning] = int(time[6:], 16)
        angle = values.get("DetectionAngle", "")
        if angle.startswith("dword:"):
            leads[name]["angle"] = int(angle[6:], 16)
    return sounds, leads


def _key(lat, lon):
    return (round(lat * 100000), round(lon * 100000))


def attribute(events, pois, sounds):
    """Each sound as (trace seconds, warning, POI or None, type name), the POI being the nearest
    one the drive named last, when it is of the sound's type."""
    by_place = {}
    for p in pois:
        by_place.setdefault(_key(p["lat"], p["lon"]), []).append(p)
    current = []
    out = []
    for e in events:
        if e.get("event") == "nearest":
            current = by_place.get(_key(e["lat"], e["lon"]), [])
        elif e.get("event") == "sound":
            type_name, warning = sounds.get(e["file"], (None, None))
            poi = next((p for p in current if p["type"] == type_name), None)
            out.append((e["t"] / 1000.0, warning, poi, type_name))
    return out


def time_check(trace, events):
    """The median difference (m) between the distance each nearest event gives and the one from
    the trace's position at the event's time to that POI: about a metre (the overlay's unit)
    when the events' times are read right."""
    diffs = sorted(abs(distance(*trace.position_at(e["t"] / 1000.0), e["lat"], e["lon"]) -
                       e["distance"]) for e in events if e.get("event") == "nearest")
    return diffs[len(diffs) // 2] if diffs else 0.0


def steady_approach(trace, pass_t, lead):
    """True when the car drove the approach at one speed: fixes at least every 2.5 s, every
    speed within 10 % of the median, the median at least 30 km/h."""
    t0 = pass_t - lead - STEADY_EXTRA_S
    if trace.longest_gap(t0, pass_t) > STEADY_GAP_S:
        return False
    speeds = sorted(trace.speed(i) for i in trace.window(t0, pass_t))
    med = speeds[len(speeds) // 2]
    return (med >= STEADY_MIN_MS and speeds[0] >= (1 - STEADY_SPREAD) * med
            and speeds[-1] <= (1 + STEADY_SPREAD) * med)


def stood_between(trace, t0, t1):
    """True when the car stood (or the receiver was silent longer than the drive tool holds a
    fix) somewhere between t0 and t1."""
    if trace.longest_gap(t0, t1) > 5.0:
        return True
    return any(trace.speed(i) < MOVING_MS for i in trace.window(t0, t1))


def _course(trace, i):
    f = trace.fixes[i]
    if f.course is not None and trace.speed(i) >= MOVING_MS:
        return f.course
    a, b = trace.fixes[max(i - 1, 0)], trace.fixes[min(i + 1, len(trace.fixes) - 1)]
    return bearing(a.lat, a.lon, b.lat, b.lon)


def approach_turn(trace, poi, lead):
    """How far (degrees) the car's course strays from the direction the camera watches over the
    lead time before it, but for the last 2 s: a bend the camera stands in or after."""
    return max((angle_between(_course(trace, i), poi["direction"])
                for i in trace.window(poi["pass_t"] - lead, poi["pass_t"] - 2.0)), default=0.0)


def approach_speed(trace, poi, lead):
    """The median speed over the lead time before the camera (m/s)."""
    speeds = sorted(trace.speed(i) for i in trace.window(poi["pass_t"] - lead, poi["pass_t"]))
    return speeds[len(speeds) // 2] if speeds else 0.0


def plausible_range(trace, t, lead):
    v = trace.local_speed(t)
    return lead * max(RANGE_SPEED_FACTOR * v, v + RANGE_SPEED_EXTRA_MS) + RANGE_EXTRA_M


def score(trace, pois, events, catalogue_text, real="Camera"):
    """The figures of one drive as counts: a dict of name -> (numerator, denominator) or value,
    and the details behind them."""
    sounds, leads = read_catalogue(catalogue_text)
    heard = attribute(events, pois, sounds)
    by_poi = {p["id"]: [] for p in pois}
    out_of_range = []
    for t, warning, poi, type_name in heard:
        lead = leads.get(type_name, {}).get(warning) if type_name else None
        if poi is None or lead is None:
            out_of_range.append((t, warning, None, None))
            continue
        by_poi[poi["id"]].append((t, warning))
        lat, lon = trace.robust_position(t)
        d = distance(lat, lon, poi["lat"], poi["lon"])
        if d > plausible_range(trace, t, lead):
            out_of_range.append((t, warning, poi["id"], round(d)))
    cameras = [p for p in pois if p["type"] == real]
    first_lead = leads.get(real, {}).get("first", 0)
    f = {"cameras": len(cameras), "first_warned": 0, "warned": 0, "steady": 0,
         "steady_within": 0, "repeated": 0, "sounds": len(heard),
         "out_of_range": len(out_of_range), "lead_errors": [],
         "time_check_m": round(time_check(trace, events), 2)}
    details = {"missed_first": [], "repeats": [], "out_of_range": out_of_range,
               "decoys_warned": []}
    for p in cameras:
        got = by_poi[p["id"]]
        firsts = [t for t, w in got if w == "first"]
        if got:
            f["warned"] += 1
        if not firsts:
            details["missed_first"].append(p["id"])
            continue
        f["first_warned"] += 1
        if any(not stood_between(trace, a, b) for a, b in zip(firsts, firsts[1:])):
            f["repeated"] += 1
            details["repeats"].append(p["id"])
        if steady_approach(trace, p["pass_t"], first_lead):
            error = (p["pass_t"] - firsts[0]) - first_lead
            f["steady"] += 1
            f["lead_errors"].append(round(error, 3))
            if abs(error) <= LEAD_TOLERANCE_S:
                f["steady_within"] += 1
    angle = leads.get(real, {}).get("angle", 180)
    f["steady_cameras"] = sum(steady_approach(trace, p["pass_t"], first_lead) for p in cameras)
    f["slow_cameras"] = sum(approach_speed(trace, p, first_lead) < SLOW_MS for p in cameras)
    bent = [p["id"] for p in cameras if approach_turn(trace, p, first_lead) > angle]
    f["bend_cameras"] = len(bent)
    details["on_a_bend"] = bent
    for group in ("opposite", "parallel-same", "parallel-opposite"):
        f[group] = 0
        f[group + "_warned"] = 0
    for p in pois:
        if p["type"] == real:
            continue
        group = p["kind"] if p["kind"] == "opposite" else "parallel-" + p["watch"]
        f[group] += 1
        if by_poi[p["id"]]:
            f[group + "_warned"] += 1
            details["decoys_warned"].append(p["id"])
    return f, details
