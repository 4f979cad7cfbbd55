#pragma once
// Live positions from gpsd. The connection is read whenever its socket is ready; a lost
// connection is tried again every few seconds.

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "track.h"

namespace ks::navsim {

class GpsdSource final : public track::PositionSource {
  public:
    GpsdSource(std::string host, std::string port);
    ~GpsdSource() override;

    // The socket to wait on, -1 while not connected.
    int Fd() const;
    // Reads what gpsd has sent; connects again when due.
    void Service();
    // Milliseconds until the next connection attempt is due (-1: connected).
    int MsUntilRetry() const;

    track::Fix At(double elapsed) override;
    std::vector<track::LonLat> Route() const override;

  private:
    void Connect();
    void Disconnect();
    void ReadWaiting();
    // Forgets the fix and the half-built reports and waits a while before trying again.
    void LoseConnection();
    // A new fix, once the reports make one, becomes the current one and extends the trail.
    void Take(const track::LiveReport& report);

    struct Data;
    std::unique_ptr<Data> data_;
    std::string host_;
    std::string port_;
    bool connected_ = false;
    std::chrono::steady_clock::time_point nextTry_;
    track::LiveFixes fixes_;
    track::Fix fix_;
    std::chrono::steady_clock::time_point fixTime_;
    std::deque<track::LonLat> trail_;
};

}  // namespace ks::navsim
