// Reading recorded drives as the tools share it: ISO 8601 times and the points of a GPX file.

#include <gtest/gtest.h>

#include "gpx_points.h"

namespace ks {
namespace {

// 20809 days after the epoch times 86400 is 1797897600, and ten hours add 36000.
constexpr double kDecember22At10 = 1797933600.0;  // 2026-12-22T10:00:00Z

// Several rows write the same instant in different ways. An offset is subtracted to reach UTC:
// 12:00 at +02:00 and 05:30 at -04:30 both give 10:00. Rows with nullopt must be refused as a
// whole, even where the beginning of the text is a valid time.
TEST(IsoTime, ParsesWhatGpxWritersWrite) {
    struct Case {
        const char* legend;
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"plain UTC", "2026-12-22T10:00:00Z", kDecember22At10},
        {"fraction", "2026-12-22T10:00:00.25Z", kDecember22At10 + 0.25},
        {"east offset", "2026-12-22T12:00:00+02:00", kDecember22At10},
        {"west offset", "2026-12-22T05:30:00-04:30", kDecember22At10},
        {"no zone taken as UTC", "2026-12-22T10:00:00", kDecember22At10},
        {"lower-case separator and zone", "2026-12-22t10:00:00z", kDecember22At10},
        {"space for the T", "2026-12-22 10:00:00Z", kDecember22At10},
        {"epoch", "1970-01-01T00:00:00Z", 0.0},
        {"leap day", "2024-02-29T00:00:00Z", 1709164800.0},
        {"leap day of a 400th year", "2000-02-29T00:00:00Z", 951782400.0},
        {"empty", "", std::nullopt},
        {"date only", "2026-12-22", std::nullopt},
        {"no seconds", "2026-12-22T10:00Z", std::nullopt},
        {"month 13", "2026-13-22T10:00:00Z", std::nullopt},
        {"signed field", "2026-12-22T-1:00:00Z", std::nullopt},
        {"trailing junk", "2026-12-22T10:00:00Zx", std::nullopt},
        {"empty fraction", "2026-12-22T10:00:00.Z", std::nullopt},
        {"offset without minutes", "2026-12-22T12:00:00+02", std::nullopt},
    };
    for (const Case& c : cases) {
        auto t = ParseIsoTime(c.text);
        // Stopping here on a mismatch keeps the comparison below from reading an empty expected
        // value.
        ASSERT_EQ(t.has_value(), c.seconds.has_value()) << c.legend;
        if (t) {
            EXPECT_DOUBLE_EQ(*t, *c.seconds) << c.legend;
        }
    }
}

// The document spreads its points over two tracks, one of them with two segments, and a route. The
// first point has good values throughout, the second a bad one in every field, and the third lacks
// its latitude.
TEST(GpxPoints, ReadsEveryTrackAndRoutePointWithItsValuesChecked) {
    GpxPoints points;
    std::string error;
    ASSERT_TRUE(ReadGpxPoints(R"(<gpx>
      <trk><trkseg>
        <trkpt lat=" +48.5 " lon="11"><time>2026-12-22T10:00:00Z</time>
          <speed>20</speed><course>359.5</course></trkpt>
      </trkseg><trkseg>
        <trkpt lat="95" lon="x"><time>yesterday</time><speed>-1</speed><course>360</course></trkpt>
        <trkpt lon="11"/>
      </trkseg></trk>
      <trk><trkseg><trkpt lat="-90" lon="-180"/></trkseg></trk>
      <rte><rtept lat="1" lon="2"/></rte>
    </gpx>)",
                              points, error))
        << error;
    // One point from the first segment, two from the second and one from the second track. Points
    // with bad or absent values are kept.
    ASSERT_EQ(points.track.size(), 4u);
    ASSERT_EQ(points.route.size(), 1u);

    const GpxPoint& good = points.track[0];
    EXPECT_TRUE(good.HasPosition());
    EXPECT_DOUBLE_EQ(*good.latitude, 48.5);
    EXPECT_DOUBLE_EQ(*good.longitude, 11.0);
    EXPECT_DOUBLE_EQ(*good.time, kDecember22At10);
    EXPECT_DOUBLE_EQ(*good.speed, 20.0);
    EXPECT_DOUBLE_EQ(*good.course, 359.5);

    const GpxPoint& bad = points.track[1];
    // The flag says only that both attributes are there; whether they hold usable numbers shows in
    // latitude and longitude. The raw text stays available for messages.
    EXPECT_TRUE(bad.hasLatLon);
    EXPECT_FALSE(bad.latitude.has_value());  // beyond the pole
    EXPECT_FALSE(bad.longitude.has_value());
    EXPECT_EQ(bad.latText + "," + bad.lonText, "95,x");
    EXPECT_EQ(bad.timeText, "yesterday");
    EXPECT_FALSE(bad.time.has_value());
    EXPECT_FALSE(bad.speed.has_value());
    // 360 is refused because the range ends just below it; north is written as 0.
    EXPECT_FALSE(bad.course.has_value());

    EXPECT_FALSE(points.track[2].hasLatLon);
    EXPECT_TRUE(points.track[2].timeText.empty());
    // -90 and -180 are accepted because the limits themselves count as valid.
    EXPECT_TRUE(points.track[3].HasPosition());  // the corners of the map are on it
    EXPECT_DOUBLE_EQ(*points.route[0].longitude, 2.0);
}

TEST(GpxPoints, RefusesWhatIsNotGpxButNotAnEmptyOne) {
    // The first two texts are not well-formed XML. The last one is, but its root is not gpx, so it
    // fails at the later check.
    for (const char* xml : {"<gpx><trk>", "not xml at all <", "<kml/>"}) {
        GpxPoints points;
        std::string error;
        EXPECT_FALSE(ReadGpxPoints(xml, points, error)) << xml;
        EXPECT_FALSE(error.empty()) << xml;
    }
    // A track with an empty segment is a valid document, so the read succeeds with both lists
    // empty.
    GpxPoints points;
    std::string error;
    ASSERT_TRUE(ReadGpxPoints("<gpx version='1.1'><trk><trkseg/></trk></gpx>", points, error));
    EXPECT_TRUE(points.track.empty());
    EXPECT_TRUE(points.route.empty());
}

}  // namespace
}  // namespace ks
