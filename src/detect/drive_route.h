#pragma once
// Routes for drives in virtual time: where the car is, how fast and in which direction, at
// every moment of the drive. Recorded tracks are played by the tools' shared track model.

#include <cstdint>

namespace ks {

struct DriveSample {
    double longitude;  // degrees
    double latitude;   // degrees
    int speed;         // km/h, as the navigator reports it
    int heading;       // degrees clockwise from north, 0..359
};

class DriveRoute {
  public:
    virtual ~DriveRoute() = default;
    virtual std::uint32_t DurationMs() const = 0;
    // The car ms milliseconds after the start; after the end it stands at the last place.
    virtual DriveSample At(std::uint32_t ms) const = 0;
};

// A straight drive along a great circle at a constant speed.
class StraightRoute final : public DriveRoute {
  public:
    StraightRoute(double longitude, double latitude, double heading, double speedKmh,
                  double seconds);
    std::uint32_t DurationMs() const override { return durationMs_; }
    DriveSample At(std::uint32_t ms) const override;

  private:
    double longitude_, latitude_, heading_, speedKmh_;
    std::uint32_t durationMs_;
};

// The point reached from (lon, lat) after metres along the initial compass heading, on the
// sphere of the geodesy.
void MoveAlong(double longitude, double latitude, double heading, double metres,
               double& outLongitude, double& outLatitude);
// Compass bearing of the great circle from a to b, degrees in [0, 360).
double TrueBearing(double lon1, double lat1, double lon2, double lat2);

}  // namespace ks
