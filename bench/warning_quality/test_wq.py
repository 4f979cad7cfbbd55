"""The benchmark's scoring and placement on tiny made-up traces whose figures are known by hand."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import wq_place  # noqa: E402
import wq_score  # noqa: E402
from wq_trace import Fix, Trace, distance, moved  # noqa: E402

LAT0, LON0 = 47.0, 8.0
V = 20.0  # m/s, northwards


def northwards(seconds, stop=None):
    """A fix a second at 20 m/s due north, standing still through the stop (t0, t1)."""
    fixes = []
    y = 0.0
    for t in range(seconds + 1):
        standing = stop is not None and stop[0] <= t <= stop[1]
        if t > 0 and not (stop is not None and stop[0] < t <= stop[1]):
            y += V
        lat, lon = moved(LAT0, LON0, 0.0, y)
        fixes.append(Fix(float(t), lat, lon, 0.0 if standing else V, 0.0))
    return Trace(fixes)


def poi(pid, type_name, trace, pass_t, aside=0.0, **extra):
    f = trace.fixes[int(pass_t)]
    lat, lon = moved(f.lat, f.lon, 270.0, aside) if aside else (f.lat, f.lon)
    kind = {"Camera": "camera", "Opposite": "opposite", "Parallel": "parallel"}[type_name]
    p = {"id": pid, "kind": kind, "type": type_name, "lat": round(lat, 5), "lon": round(lon, 5),
         "direction": 0, "pass_t": float(pass_t)}
    p.update(extra)
    return p


def near(t, p):
    return {"t": t, "event": "nearest", "lon": p["lon"], "lat": p["lat"], "distance": 0.0}


def sound(t, name):
    return {"t": t, "event": "sound", "file": "\\Sounds\\" + name + ".wav"}


class Scoring(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(HERE, "catalogue.reg")) as reg:
            self.catalogue = reg.read()
        # 0-100 s driving, 100-110 s standing, driving again to 200 s.
        self.trace = northwards(200, stop=(100, 110))
        tr = self.trace
        self.pois = {
            "A": poi("A", "Camera", tr, 60),  # steady, first warning repeated while moving
            "B": poi("B", "Camera", tr, 130),  # first warned before and after the stop
            "C": poi("C", "Camera", tr, 180),  # never warned
            "D": poi("D", "Camera", tr, 190),  # only its last warning
            "E": poi("E", "Opposite", tr, 75, aside=10.0, watch="opposite"),
            "F": poi("F", "Parallel", tr, 85, aside=60.0, watch="same"),
            "G": poi("G", "Parallel", tr, 150, aside=60.0, watch="opposite"),
        }
        P = self.pois
        self.events = [
            near(5005, P["G"]), sound(5005, "parallel-first"),  # 2.7 km away: out of range
            near(40005, P["A"]), sound(40005, "camera-first"), sound(45005, "camera-first"),
            sound(52005, "camera-last"),
            {"t": 58005, "event": "hide", "window": "info"},
            near(70005, P["E"]), sound(70005, "opposite-first"),
            near(95005, P["B"]), sound(95005, "camera-first"), sound(112005, "camera-first"),
            sound(150005, "no-such-type"),  # no POI to put it to: out of range
            near(185005, P["D"]), sound(185005, "camera-last"),
        ]

    def figures(self, events=None):
        f, details = wq_score.score(self.trace, list(self.pois.values()),
                                    self.events if events is None else events, self.catalogue)
        return f, details

    def test_catalogue_names_each_sound_and_lead(self):
        sounds, leads = wq_score.read_catalogue(self.catalogue)
        self.assertEqual(sounds["\\Sounds\\camera-first.wav"], ("Camera", "first"))
        self.assertEqual(sounds["\\Sounds\\parallel-last.wav"], ("Parallel", "last"))
        self.assertEqual(leads["Opposite"]["first"], 20)
        self.assertEqual(leads["Camera"]["last"], 8)

    def test_figures_of_a_drive(self):
        f, details = self.figures()
        expected = {
            "cameras": 4,
            "first_warned": 2,  # A and B
            "warned": 3,  # and D, by its last warning
            "steady": 1,  # A; B's approach holds the stop
            "steady_within": 1,
            "repeated": 1,  # A; B's second first warning followed the stop
            "sounds": 9,
            "out_of_range": 2,  # G's, 2.7 km ahead, and the sound of no type
            "opposite": 1, "opposite_warned": 1,
            "parallel-same": 1, "parallel-same_warned": 0,
            "parallel-opposite": 1, "parallel-opposite_warned": 1,
        }
        self.assertEqual({k: f[k] for k in expected}, expected)
        self.assertEqual(len(f["lead_errors"]), 1)
        self.assertAlmostEqual(f["lead_errors"][0], -0.005, places=6)  # 60 - 40.005 - 20
        self.assertEqual(details["missed_first"], ["C", "D"])
        self.assertEqual(details["repeats"], ["A"])
        self.assertEqual(sorted(details["decoys_warned"]), ["E", "G"])

    def test_lead_error_counts_against_the_tolerance(self):
        # (legend, time of A's first warning in ms, within +-2 s)
        cases = [
            ("on time", 40005, True),
            ("2 s late", 42000, True),
            ("a little more than 2 s late", 42100, False),
            ("2.5 s early", 37500, False),
        ]
        for legend, t, within in cases:
            with self.subTest(legend):
                f, _ = self.figures([near(t, self.pois["A"]), sound(t, "camera-first")])
                self.assertEqual(f["steady"], 1)
                self.assertEqual(f["steady_within"], 1 if within else 0)

    def test_a_sound_goes_to_the_nearest_poi_of_its_type(self):
        # (legend, events, warned decoys, out of range)
        P = self.pois
        cases = [
            ("the type of the sound differs from the nearest's", [
                near(70005, P["E"]), sound(70005, "camera-first")], [], 1),
            ("no nearest named yet", [sound(70005, "opposite-first")], [], 1),
            ("the nearest named last", [
                near(60005, P["A"]), near(70005, P["E"]), sound(70005, "opposite-first")],
             ["E"], 0),
        ]
        for legend, events, warned, out in cases:
            with self.subTest(legend):
                f, details = self.figures(events)
                self.assertEqual(details["decoys_warned"], warned)
                self.assertEqual(f["out_of_range"], out)

    def test_time_check_tells_a_shifted_clock(self):
        a = self.pois["A"]
        # 400 m before A at 40 s: the distance a tool would print with t on the trace's clock
        for legend, t, off in [("on the clock", 40000, 0.0), ("a second late", 41000, 20.0)]:
            with self.subTest(legend):
                event = dict(near(t, a), distance=400.0)
                self.assertAlmostEqual(wq_score.time_check(self.trace, [event]), off, delta=1.0)

    def test_plausible_range_grows_with_the_cars_speed(self):
        # 20 m/s, lead 20 s: 20 * 30 + 50 m (1.5 times the speed is the larger margin)
        self.assertAlmostEqual(wq_score.plausible_range(self.trace, 50.0, 20), 650.0)
        # standing: only the fixed margin and 20 km/h
        self.assertAlmostEqual(wq_score.plausible_range(northwards(40, stop=(0, 40)), 20.0, 8),
                               8 * 20 / 3.6 + 50.0)

    def test_a_camera_after_a_bend_is_told(self):
        # (legend, the car's course before the last 10 s to the camera, on a bend)
        cases = [("straight", 0.0, False), ("20 degrees", 20.0, False), ("40 degrees", 40.0, True)]
        for legend, before, bent in cases:
            with self.subTest(legend):
                fixes = []
                lat, lon = LAT0, LON0
                for t in range(31):
                    course = before if t <= 20 else 0.0
                    if t:
                        lat, lon = moved(lat, lon, course, V)
                    fixes.append(Fix(float(t), lat, lon, V, course))
                trace = Trace(fixes)
                cam = poi("K", "Camera", trace, 30)
                f, details = wq_score.score(trace, [cam], [], self.catalogue)
                self.assertEqual(f["bend_cameras"], 1 if bent else 0)
                self.assertEqual(f["steady_cameras"], 1)
                self.assertEqual(f["slow_cameras"], 0)


class Placement(unittest.TestCase):
    def test_cameras_on_the_road_and_decoys_beside_it(self):
        trace = northwards(700)  # 14 km
        pois = wq_place.place(trace, "straight", 7)
        self.assertEqual(pois, wq_place.place(trace, "straight", 7))
        self.assertEqual([p["kind"] for p in pois[:4]],
                         ["opposite", "camera", "parallel", "camera"])
        for p in pois:
            f = trace.fixes[int(p["pass_t"])]
            aside = distance(f.lat, f.lon, p["lat"], p["lon"])
            west = p["lon"] < f.lon - 1e-6
            with self.subTest(p["id"]):
                if p["kind"] == "camera":
                    self.assertLess(aside, 1.0)  # the overlay's unit rounds it
                    self.assertEqual(p["direction"], 0)
                elif p["kind"] == "opposite":
                    self.assertAlmostEqual(aside, 10.0, delta=1.0)
                    self.assertTrue(west)  # the other carriageway is on the left
                    self.assertEqual(p["direction"], 180)
                else:
                    self.assertTrue(39.0 <= aside <= 81.0)
                    self.assertEqual(west, p["side"] == "left")
                    self.assertEqual(p["direction"], 0 if p["watch"] == "same" else 180)
        cameras = [p["pass_t"] for p in pois if p["kind"] == "camera"]
        self.assertTrue(all(60 <= b - a <= 140 for a, b in zip(cameras, cameras[1:])))

    def test_no_poi_in_a_corner(self):
        fixes = []
        lat, lon = LAT0, LON0
        for t in range(651):  # a right turn after 6.5 km, mid-slot, a fix every 20 m
            course = 0.0 if t <= 325 else 90.0
            if t:
                lat, lon = moved(lat, lon, course, V)
            fixes.append(Fix(float(t), lat, lon, V, course))
        corner = fixes[325]
        many = []
        for seed in range(1, 40):
            for p in wq_place.place(Trace(fixes), "corner", seed):
                f = fixes[int(p["pass_t"])]
                many.append(distance(f.lat, f.lon, corner.lat, corner.lon))
        self.assertGreater(len(many), 100)
        self.assertGreaterEqual(round(min(many)), 40)

    def test_a_stretch_driven_twice_gets_no_poi(self):
        there = northwards(300)
        back = [Fix(301.0 + k, f.lat, f.lon + 0.0002, V, 180.0)
                for k, f in enumerate(reversed(there.fixes))]  # 15 m aside, southwards
        self.assertEqual(wq_place.place(Trace(there.fixes + back), "twice", 1), [])
        self.assertNotEqual(wq_place.place(there, "once", 1), [])


if __name__ == "__main__":
    unittest.main()
