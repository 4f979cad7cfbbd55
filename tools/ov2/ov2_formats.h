#pragma once
// The forms kerbsentry-ov2 dump writes its records in.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ov2_records.h"

namespace ks::ov2 {

// bare: "LON LAT" of each POI in 1/100000 degree (the tool's first form, kept for scripts);
// text, csv, json: every record with its kind, offset, both units and name; gpx: the POIs as
// waypoints.
enum class Format { kBare, kText, kCsv, kJson, kGpx };

std::optional<Format> FormatNamed(std::string_view name);

class Writer {
  public:
    virtual ~Writer() = default;
    virtual void Add(const Record& record) = 0;
    // Ends the document (a JSON array or GPX file is only whole then).
    virtual void Finish() {}
};

std::unique_ptr<Writer> MakeWriter(Format format, std::FILE* out);

// 1/100000 degree as decimal degrees with exactly five decimals ("-0.00001").
std::string Degrees(std::int32_t overlayUnits);
// The record's name as UTF-8 (the file holds Windows-1252).
std::string NameUtf8(const Record& record);

}  // namespace ks::ov2
