#!/usr/bin/env python3
"""The warning-quality benchmark's steps (run.sh runs them in turn):

  wq.py place TRACE.gpx NAME SEED OUTDIR
      places the cameras and decoys on the trace: OUTDIR/pois.json, and one CSV for
      kerbsentry-ov2 write a type (OUTDIR/Camera.csv, Opposite.csv, Parallel.csv)
  wq.py score TRACE.gpx POIS.json EVENTS.jsonl CATALOGUE.reg
      prints the figures of one drive as one JSON object
  wq.py table SCORES.jsonl
      prints the markdown tables of the drives, each line of SCORES.jsonl being
      {"trace": NAME, "rules": "device"|"driver", "figures": {...}}
"""
import json
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import wq_place  # noqa: E402
import wq_score  # noqa: E402
import wq_trace  # noqa: E402

RULES = (("device", "device rules"), ("driver", "driver-grade"))
TIME_CHECK_M = 5.0  # more, and t no longer maps to the trace as the scoring takes it


def place(gpx, name, seed, outdir):
    trace = wq_trace.read_gpx(gpx)
    pois = wq_place.place(trace, name, int(seed))
    os.makedirs(outdir, exist_ok=True)
    with open(os.path.join(outdir, "pois.json"), "w") as out:
        json.dump(pois, out, indent=0)
    for kind, type_name in wq_place.TYPES.items():
        with open(os.path.join(outdir, type_name + ".csv"), "w") as out:
            out.write(wq_place.csv_of(pois, kind))


def score(gpx, pois_path, events_path, catalogue_path):
    trace = wq_trace.read_gpx(gpx)
    pois = json.load(open(pois_path))
    events = [json.loads(line) for line in open(events_path) if line.strip()]
    figures, details = wq_score.score(trace, pois, events, open(catalogue_path).read())
    figures["details"] = details
    figures["trace"] = {"fixes": len(trace.fixes), "seconds": round(trace.times[-1])}
    print(json.dumps(figures))


def _share(n, d):
    return f"{100.0 * n / d:.1f} % ({n}/{d})" if d else "-"


# (row, goal, cell from the summed figures)
ROWS = [
    ("real cameras first-warned", ">= 99 %", lambda f: _share(f["first_warned"], f["cameras"])),
    ("real cameras warned at all", "100 %", lambda f: _share(f["warned"], f["cameras"])),
    ("steady-speed first warnings within ±2 s of the 20-s lead", ">= 92 %",
     lambda f: _share(f["steady_within"], f["steady"])),
    ("steady-speed first-warning lead error, median [min, max]", "-",
     lambda f: (f"{statistics.median(f['lead_errors']):+.1f} s [{min(f['lead_errors']):+.1f}, "
                f"{max(f['lead_errors']):+.1f}]") if f["lead_errors"] else "-"),
    ("first warning repeated while moving (of first-warned cameras)", "<= 1 %",
     lambda f: _share(f["repeated"], f["first_warned"])),
    ("sounds for cameras out of plausible range", "0",
     lambda f: f"{f['out_of_range']} of {f['sounds']} sounds"),
    ("other-carriageway decoys warned (10 m aside, watching the other way)", "<= 2 %",
     lambda f: _share(f["opposite_warned"], f["opposite"])),
    ("parallel-road decoys warned (40-80 m aside), watching the car's way", "as low as the rules allow",
     lambda f: _share(f["parallel-same_warned"], f["parallel-same"])),
    ("parallel-road decoys warned (40-80 m aside), watching the other way", "as low as the rules allow",
     lambda f: _share(f["parallel-opposite_warned"], f["parallel-opposite"])),
]


def _summed(scores):
    total = {}
    for f in scores:
        for k, v in f.items():
            if isinstance(v, (int, float)):
                total[k] = total.get(k, 0) + v
            elif k == "lead_errors":
                total[k] = total.get(k, []) + v
    return total


def table(path):
    lines = [json.loads(line) for line in open(path) if line.strip()]
    traces = list(dict.fromkeys(x["trace"] for x in lines))
    by = {(x["trace"], x["rules"]): x["figures"] for x in lines}
    rules = [r for r in RULES if any(x["rules"] == r[0] for x in lines)]
    sums = {r: _summed([by[(t, r)] for t in traces if (t, r) in by]) for r, _ in rules}
    head = ["figure"] + [label for _, label in rules] + ["goal (driver-grade)"]
    out = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for name, goal, cell in ROWS:
        out.append("| " + " | ".join([name] + [cell(sums[r]) for r, _ in rules] + [goal]) + " |")
    out += ["", "Per trace (device rules / driver-grade):", ""]
    short = ["first-warned", "warned", "within ±2 s", "repeated", "out of range",
             "other carriageway", "parallel, same way", "parallel, other way"]
    head = ["trace", "fixes, h:mm", "cameras (steady, slow, on a bend)"] + short
    out += ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for t in traces:
        any_f = next(by[(t, r)] for r, _ in rules if (t, r) in by)
        info = any_f["trace"]
        cells = [t, f"{info['fixes']}, {info['seconds'] // 3600}:{info['seconds'] % 3600 // 60:02d}",
                 f"{any_f['cameras']} ({any_f['steady_cameras']}, {any_f['slow_cameras']}, "
                 f"{any_f['bend_cameras']})"]
        for name, _, cell in ROWS:
            if "median" in name:
                continue
            cells.append(" / ".join(cell(by[(t, r)]) if (t, r) in by else "-" for r, _ in rules))
        out.append("| " + " | ".join(cells) + " |")
    notes = []
    for t in traces:
        for r, label in rules:
            f = by.get((t, r))
            if not f or not f["details"]["missed_first"]:
                continue
            bent = set(f["details"]["on_a_bend"])
            missed = f["details"]["missed_first"]
            notes.append(f"- {t}, {label}: not first-warned {', '.join(missed)} "
                         f"({sum(m in bent for m in missed)} of them on a bend)")
    if notes:
        out += ["", "On a bend: the car's course on the approach strays from the direction the "
                "camera watches by more than the type's detection angle.", ""] + notes
    worst = max(by[key]["time_check_m"] for key in by)
    out += ["", f"Event times against the trace: the distance of each nearest event agrees with "
            f"the trace's position at t / 1000 s to within {worst:.1f} m (the worst drive's "
            "median)."]
    if worst > TIME_CHECK_M:
        print(f"wq.py: the events' times do not match the trace ({worst:.1f} m off)",
              file=sys.stderr)
    print("\n".join(out))


def main(argv):
    commands = {"place": (place, 4), "score": (score, 4), "table": (table, 1)}
    if len(argv) < 2 or argv[1] not in commands or len(argv) != commands[argv[1]][1] + 2:
        sys.exit(__doc__)
    commands[argv[1]][0](*argv[2:])


if __name__ == "__main__":
    main(sys.argv)
