#!/usr/bin/env python3
"""Writes src/platform/case_fold_table.h from the Unicode character database's CaseFolding.txt:
the simple case folding (statuses C and S) of the Basic Multilingual Plane, as runs of code
points that fold by one offset, every code point or every second one.

    scripts/make_case_fold_table.py /usr/share/unicode/CaseFolding.txt > src/platform/case_fold_table.h
"""
import sys


def main(path):
    version = "?"
    folds = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# CaseFolding-"):
                version = line[len("# CaseFolding-"):].strip().removesuffix(".txt")
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            code, status, mapping = [x.strip() for x in line.split(";")[:3]]
            if status not in ("C", "S"):
                continue
            c, m = int(code, 16), int(mapping, 16)
            if c <= 0xFFFF and m <= 0xFFFF:
                folds[c] = m
    runs = []  # [first, last, stride, delta]
    for c in sorted(folds):
        delta = folds[c] - c
        if runs:
            first, last, stride, d = runs[-1]
            if d == delta and (c - last) in (1, 2) and (first == last or c - last == stride):
                runs[-1] = [first, c, c - last, d]
                continue
        runs.append([c, c, 1, delta])
    out = sys.stdout
    out.write("#pragma once\n")
    out.write("// Made by scripts/make_case_fold_table.py from CaseFolding-%s.txt: the simple case\n" % version)
    out.write("// folding of the Basic Multilingual Plane. Each run folds first..last (every code point,\n")
    out.write("// or every second one) by adding delta. Sorted by first; runs do not overlap.\n\n")
    out.write("#include <cstdint>\n\nnamespace ks::case_fold {\n\n")
    out.write("struct Run {\n    char16_t first;\n    char16_t last;\n    std::uint8_t stride;\n"
              "    std::int32_t delta;\n};\n\n")
    out.write("// clang-format off\n")
    out.write("inline constexpr Run kRuns[] = {\n")
    for first, last, stride, delta in runs:
        out.write("    {0x%04X, 0x%04X, %d, %d},\n" % (first, last, stride, delta))
    out.write("};\n// clang-format on\n\n}  // namespace ks::case_fold\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/unicode/CaseFolding.txt")
