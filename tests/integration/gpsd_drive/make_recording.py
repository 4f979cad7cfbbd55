#!/usr/bin/env python3
"""Writes demo_start.nmea: the first 86 seconds of the demo route as a receiver reports them
(RMC and GGA each second, a 3D fix), past the demo's first speed camera. Run after the demo
route changes: python3 make_recording.py ../../../resources/demo/route.gpx > demo_start.nmea"""
import sys
import xml.etree.ElementTree as ET
from datetime import datetime

SECONDS = 86


def checksum(body):
    c = 0
    for ch in body:
        c ^= ord(ch)
    return f"${body}*{c:02X}"


def angle(value, positive, negative, degree_digits):
    hemisphere = positive if value >= 0 else negative
    value = abs(value)
    degrees = int(value)
    minutes = (value - degrees) * 60
    return f"{degrees:0{degree_digits}d}{minutes:07.4f}", hemisphere


def main():
    ns = {"g": "http://www.topografix.com/GPX/1/0"}
    points = ET.parse(sys.argv[1]).getroot().findall(".//g:trkpt", ns)[:SECONDS]
    for p in points:
        t = datetime.strptime(p.find("g:time", ns).text, "%Y-%m-%dT%H:%M:%SZ")
        knots = float(p.find("g:speed", ns).text) * 3600 / 1852
        course = float(p.find("g:course", ns).text)
        lat, ns_ = angle(float(p.get("lat")), "N", "S", 2)
        lon, ew = angle(float(p.get("lon")), "E", "W", 3)
        hms, dmy = t.strftime("%H%M%S.00"), t.strftime("%d%m%y")
        print(checksum(f"GPRMC,{hms},A,{lat},{ns_},{lon},{ew},{knots:.2f},{course:.1f},{dmy},,,A"))
        print(checksum(f"GPGGA,{hms},{lat},{ns_},{lon},{ew},1,08,0.9,410.0,M,47.0,M,,"))


main()
