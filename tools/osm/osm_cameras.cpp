/*
 * Finds speed, red-light and section cameras in OpenStreetMap files and settles a limit for them
 * where one can be found. Each file is read twice: first for its enforcement relations, then for
 * its nodes and ways. The first way settles the camera list; from then on roads with a limit are
 * matched to the cameras that lack one. Worker threads only read the shared state, while the
 * reading thread alone changes it and takes their results in file order. Finish must come last, as
 * it fills in the limits and drops cameras without a position.
 */
#include "osm_cameras.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <sys/mman.h>

#include <osmium/handler.hpp>
#include <osmium/index/map/sparse_mem_array.hpp>
#include <osmium/io/any_input.hpp>
#include <osmium/osm/node.hpp>
#include <osmium/osm/relation.hpp>
#include <osmium/osm/way.hpp>
#include <osmium/visitor.hpp>

namespace ks::osm {
namespace {

constexpr double kEarthRadius = 6378137.0;  // metres, as the program's own distances
constexpr double kPi = 3.14159265358979323846;
// A cell is about 1.1 km high, far more than the search distance, so a short road looks into only
// a few cells.
constexpr double kGridDegrees = 0.01;

// Highways that no car drives on: their limits say nothing about a camera beside them.
bool IsCarRoad(const char* highway) {
    // The list names what is left out, so a highway value not in it counts as a road for cars. The
    // std::less<> comparator lets the C string be looked up without making a std::string of it.
    static const std::set<std::string, std::less<>> kNotForCars = {
        "footway",   "path",     "cycleway",     "pedestrian",      "steps",
        "bridleway", "corridor", "platform",     "proposed",        "construction",
        "elevator",  "bus_stop", "speed_camera", "traffic_signals", "crossing",
        "abandoned", "razed"};
    return highway != nullptr && kNotForCars.find(highway) == kNotForCars.end();
}

// A missing tag and one that ParseSpeed makes nothing of look the same to the caller: no limit.
std::optional<Speed> SpeedTag(const osmium::TagList& tags) {
    const char* value = tags["maxspeed"];
    return value != nullptr ? ParseSpeed(value) : std::nullopt;
}

// object is 'n' for a node or 'w' for a way. Ids are unique only within one type, so ref means
// nothing without it.
struct Member {
    char object;
    std::int64_t ref;
};

struct EnforcementRelation {
    std::int64_t id = 0;
    Kind kind = Kind::kSpeed;
    std::optional<Speed> limit;
    // from and to are filled for any kind but become cameras only for sections. The devices of a
    // section make no cameras; they only keep those nodes from being taken for fixed cameras.
    std::vector<Member> devices, from, to;
};

// A node whose tags matter: a camera, or a member of an enforcement relation.
struct NodeFacts {
    double longitude = 0, latitude = 0;
    // While this is false the coordinates are mere zeros and must not be used.
    bool located = false;
    bool camera = false;    // highway=speed_camera
    bool redLight = false;  // enforcement=traffic_signals
    std::optional<Speed> limit;
    std::string direction;
};

// A way that is a member of an enforcement relation: its middle stands for it.
struct WayFacts {
    double longitude = 0, latitude = 0;
    bool located = false;
    std::optional<Speed> limit;
};

// Locations by id in one mapping of the address space that grows by moving its pages, not by
// copying them; on large pages where the system has them, so that ten million nodes take a
// few dozen page faults rather than twenty thousand. Pages come zeroed: a location is kept with
// its bits flipped, so a zero reads back as "no location".
class DenseLocations {
  public:
    DenseLocations() = default;
    DenseLocations(const DenseLocations&) = delete;
    DenseLocations& operator=(const DenseLocations&) = delete;
    ~DenseLocations() {
        if (data_ != nullptr) {
            munmap(data_, capacity_ * sizeof(Slot));
        }
    }

    void set(std::uint64_t id, osmium::Location location) {
        if (id >= capacity_) {
            Grow(id);
        }
        // The undefined coordinate 0x7fffffff becomes 0, the same as an untouched page. A real
        // coordinate of 0 is stored as 0x7fffffff, so a node on the equator or the prime meridian
        // is still told from a missing one.
        data_[id] = Slot{static_cast<std::uint32_t>(location.x()) ^ kFlip,
                         static_cast<std::uint32_t>(location.y()) ^ kFlip};
    }
    osmium::Location get_noexcept(std::uint64_t id) const {
        // An id past the end reads as undefined, just like an empty slot, so callers need no range
        // check of their own.
        if (id >= capacity_) {
            return osmium::Location{};
        }
        const Slot slot = data_[id];
        return osmium::Location{static_cast<std::int32_t>(slot.x ^ kFlip),
                                static_cast<std::int32_t>(slot.y ^ kFlip)};
    }

  private:
    struct Slot {
        std::uint32_t x, y;
    };
    // Flips osmium's "undefined" coordinate to zero.
    static constexpr std::uint32_t kFlip = 0x7fffffffU;
    // 2^24 slots of 8 bytes are 128 MiB of address space, but memory is used only for pages that
    // are written.
    static constexpr std::uint64_t kFirstCapacity = std::uint64_t{1} << 24;

    // Doubles until the id fits: id 40,000,000 takes the capacity from 16,777,216 to 67,108,864.
    // The mapping may move, so no other thread may be reading while this runs.
    void Grow(std::uint64_t id) {
        std::uint64_t capacity = std::max(capacity_, kFirstCapacity);
        while (capacity <= id) {
            capacity *= 2;
        }
        void* data =
            data_ == nullptr
                ? mmap(nullptr, capacity * sizeof(Slot), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                : mremap(data_, capacity_ * sizeof(Slot), capacity * sizeof(Slot), MREMAP_MAYMOVE);
        // data_ and capacity_ are still unchanged here, and a failed mremap leaves the old mapping
        // in place, so the destructor can still release it.
        if (data == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // This is only a hint: where it is refused, ordinary pages do the same work, so the result
        // is not looked at.
        madvise(data, capacity * sizeof(Slot), MADV_HUGEPAGE);
        data_ = static_cast<Slot*>(data);
        capacity_ = capacity;
    }

    Slot* data_ = nullptr;
    std::uint64_t capacity_ = 0;
};

// The locations of all nodes, in the index that suits the file: an array by id, at 8
// bytes an id and found without a search, for as long as the ids stay dense (a file numbered
// from 1); else a sorted array of (id, location), 16 bytes a node whatever the ids are (a
// country's extract, with ids up to the planet's highest).
class NodeLocations {
  public:
    // Picks the index node by node, and a move to the sorted array is final. The count includes
    // the node at hand: after 1,000,000 nodes, ids below 4,048,576 still go into the array by id.
    // A file whose first id is 2,000,000 moves at once, as the bound is then 1,048,579.
    void Set(std::uint64_t id, osmium::Location location) {
        ++count_;
        if (dense_) {
            if (id < kDensity * count_ + kDenseSlack) {
                dense_->set(id, location);
                maxId_ = std::max(maxId_, id);
                return;
            }
            MoveToSparse();
        }
        // Once an id fails to rise this stays false, and Prepare has to sort. Files already in
        // order, the usual case, are spared the sort.
        sorted_ = sorted_ && id > lastId_;
        lastId_ = id;
        sparse_->set(id, location);
    }
    // All nodes are in.
    void Prepare() {
        // The sparse index is searched by bisection, so Get gives right answers only once the ids
        // are in order.
        if (!dense_ && !sorted_) {
            sparse_->sort();
        }
    }
    osmium::Location Get(std::uint64_t id) const {
        return dense_ ? dense_->get_noexcept(id) : sparse_->get_noexcept(id);
    }

  private:
    using Dense = DenseLocations;
    using Sparse = osmium::index::map::SparseMemArray<std::uint64_t, osmium::Location>;
    static constexpr std::uint64_t kDensity = 3;  // ids per node at most for the array by id
    static constexpr std::uint64_t kDenseSlack = 1u << 20;

    // Copies in rising id order, so the new array starts out sorted, and leaves lastId_ at the
    // highest id copied for Set to compare with. count_ already includes the node that caused the
    // move; at 1 the dense array is still empty and the scan is skipped.
    void MoveToSparse() {
        sparse_ = std::make_unique<Sparse>();
        for (std::uint64_t id = 0; count_ > 1 && id <= maxId_; ++id) {
            const osmium::Location location = dense_->get_noexcept(id);
            if (location.valid()) {
                sparse_->set(id, location);
                lastId_ = id;
            }
        }
        dense_.reset();
    }

    std::unique_ptr<Dense> dense_ = std::make_unique<Dense>();
    std::uint64_t maxId_ = 0;
    std::unique_ptr<Sparse> sparse_;
    std::uint64_t count_ = 0;
    std::uint64_t lastId_ = 0;
    bool sorted_ = true;
};

// Runs over the whole file before the nodes are read. Relations normally stand at the end of a
// file, yet the second pass must know from its first node which ids are members of one.
class RelationPass : public osmium::handler::Handler {
  public:
    void relation(const osmium::Relation& relation) {
        const osmium::TagList& tags = relation.tags();
        if (!tags.has_tag("type", "enforcement")) {
            return;
        }
        const char* enforcement = tags["enforcement"];
        if (enforcement == nullptr) {
            return;
        }
        EnforcementRelation found;
        if (std::strcmp(enforcement, "maxspeed") == 0) {
            found.kind = Kind::kSpeed;
        } else if (std::strcmp(enforcement, "traffic_signals") == 0) {
            found.kind = Kind::kRedLight;
        } else if (std::strcmp(enforcement, "average_speed") == 0) {
            found.kind = Kind::kSection;
        } else {
            return;
        }
        found.id = relation.id();
        found.limit = SpeedTag(tags);
        for (const osmium::RelationMember& member : relation.members()) {
            // Members that are relations themselves are skipped, so nested relations are not
            // followed.
            char object = member.type() == osmium::item_type::node  ? 'n'
                          : member.type() == osmium::item_type::way ? 'w'
                                                                    : '\0';
            if (object == '\0') {
                continue;
            }
            // Members in any other role are ignored.
            std::vector<Member>* list = std::strcmp(member.role(), "device") == 0 ? &found.devices
                                        : std::strcmp(member.role(), "from") == 0 ? &found.from
                                        : std::strcmp(member.role(), "to") == 0   ? &found.to
                                                                                  : nullptr;
            if (list != nullptr) {
                list->push_back({object, member.ref()});
            }
        }
        relations.push_back(std::move(found));
    }

    std::vector<EnforcementRelation> relations;
};

// Metres between two nearby points, on a plane laid at the first.
struct LocalPlane {
    // Holds metres per degree. yScale is about 111,319 everywhere, while xScale shrinks towards
    // the poles: at 60 degrees it is half of that, about 55,660.
    explicit LocalPlane(double latitude)
        : xScale(std::cos(latitude * kPi / 180.0) * kEarthRadius * kPi / 180.0),
          yScale(kEarthRadius * kPi / 180.0) {}
    double xScale, yScale;
};

// Finds the point of the segment nearest to p. From (0, 0) to the segment between (3, 4) and (3,
// -4), t is 0.5 and the distance 3, though both ends are 5 away. Clamping t keeps the point
// between the ends, and a segment of no length counts as its single point.
double SegmentMetres(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double x = ax + t * dx - px, y = ay + t * dy - py;
    return std::sqrt(x * x + y * y);
}

// Columns run from 0 to 36000, so a factor of 100000 keeps rows apart. A search at the western
// edge may ask for column -1, which gives the key of column 99999 in the row below, where no
// camera can be.
std::int64_t GridKey(long long column, long long row) {
    return row * 100000 + column;
}

class NodeWayPass : public osmium::handler::Handler {
  public:
    // Keeps references to both arguments, so they must outlive this object. cameras must come in
    // empty, since located_ and best_ use the same indexes as it does.
    NodeWayPass(const std::vector<EnforcementRelation>& relations, std::vector<Camera>& cameras)
        : relations_(relations), cameras_(cameras) {
        for (const EnforcementRelation& relation : relations) {
            for (const auto* list : {&relation.devices, &relation.from, &relation.to}) {
                for (const Member& member : *list) {
                    (member.object == 'n' ? wantedNodes_ : wantedWays_).insert(member.ref);
                }
            }
        }
        // The same node ids once more in order, for IsWantedNode to walk along; the sets only
        // serve to drop repeats and to look up ways.
        wantedSorted_.assign(wantedNodes_.begin(), wantedNodes_.end());
        std::sort(wantedSorted_.begin(), wantedSorted_.end());
    }

    void node(const osmium::Node& node) {
        // Only positive ids are stored, because the index takes them as unsigned positions. A
        // camera with another id still keeps its place, which goes into its own facts below.
        if (node.location().valid() && node.id() > 0) {
            locations_.Set(static_cast<std::uint64_t>(node.id()), node.location());
        }
        const osmium::TagList& tags = node.tags();
        const bool camera = !tags.empty() && tags.has_tag("highway", "speed_camera");
        const bool redLight = !tags.empty() && tags.has_tag("enforcement", "traffic_signals");
        // Most nodes leave here with only their location kept. The facts are stored for cameras
        // and relation members alone, which keeps nodes_ small.
        if (!camera && !redLight && !IsWantedNode(node.id())) {
            return;
        }
        NodeFacts facts;
        if (node.location().valid()) {
            facts.longitude = node.location().lon();
            facts.latitude = node.location().lat();
            facts.located = true;
        }
        facts.camera = camera;
        facts.redLight = redLight;
        facts.limit = SpeedTag(tags);
        // camera:direction speaks of the camera itself, so it goes before the general direction
        // tag.
        const char* direction = tags["camera:direction"];
        if (direction == nullptr) {
            direction = tags["direction"];
        }
        if (direction != nullptr) {
            facts.direction = direction;
        }
        nodes_[node.id()] = std::move(facts);
        if (camera || redLight) {
            // An id that occurs twice in the file is listed twice here; Prepare makes one camera
            // of it.
            taggedCameras_.push_back(node.id());
        }
    }

    // A node; one met once ways have come (a file not sorted by type) waits for the ways
    // being matched, as they read the locations.
    void Node(const osmium::Node& node) {
        if (!batchWays_.empty() || !pending_.empty()) {
            // The batch still being filled is launched as well, so that after Drain no way is
            // waiting and no thread reads the locations while a new one is stored.
            Launch();
            Drain();
        }
        this->node(node);
    }

    // Ways in the file's order, matched in batches on threads of their own while the next
    // buffers are read; their findings are taken in the same order, so the nearest road is
    // chosen as if one thread had read them all. The first way: every node is in.
    void Way(const std::shared_ptr<const osmium::memory::Buffer>& buffer, const osmium::Way& way) {
        if (!prepared_) {
            Prepare();
        }
        // The collected ways are pointers into this buffer, so the batch holds a share in it until
        // it is matched. Ways of one buffer come one after another, so comparing with the last
        // entry is enough to hold it once per batch.
        if (batchBuffers_.empty() || batchBuffers_.back() != buffer) {
            batchBuffers_.push_back(buffer);
        }
        batchWays_.push_back(&way);
        if (batchWays_.size() >= kWaysPerBatch) {
            Launch();
        }
    }

  private:
    // The last few values of a tag and what they gave: most roads share a handful of values.
    template <typename T>
    class TagCache {
      public:
        // When full, the value stored longest ago goes, even if it was used just now. compute must
        // depend on its argument alone, since its answer is reused for every equal text.
        T Get(const char* value, T (*compute)(const char*)) {
            for (const auto& [text, result] : entries_) {
                if (text == value) {
                    return result;
                }
            }
            T result = compute(value);
            if (entries_.size() >= kEntries) {
                entries_.erase(entries_.begin());
            }
            entries_.emplace_back(value, result);
            return result;
        }

      private:
        static constexpr std::size_t kEntries = 8;
        std::vector<std::pair<std::string, T>> entries_;
    };

    // One road with a limit that could serve one camera. camera is an index into cameras_, and
    // metres is 0 when the camera stands on the road.
    struct Offered {
        std::size_t camera;
        std::int64_t road;
        bool onRoad;
        double metres;
        Speed limit;
    };
    // What a batch of ways found.
    struct WayResults {
        std::vector<Offered> offers;
        std::vector<std::pair<std::int64_t, WayFacts>> members;
    };
    // A matching thread's own: the way at hand and the tag values met.
    struct WayScratch {
        std::vector<osmium::Location> points;
        std::vector<std::size_t> near;
        TagCache<bool> carRoads;
        TagCache<std::optional<Speed>> limits;
    };
    static constexpr std::size_t kBatchesAtOnce = 4;
    static constexpr std::size_t kWaysPerBatch = 16384;

    // Hands the collected ways to a thread of their own. exchange leaves empty lists behind, so
    // the reading thread can fill the next batch at once, while the task owns its buffers for as
    // long as it needs them.
    void Launch() {
        if (batchWays_.empty()) {
            return;
        }
        pending_.push_back(
            std::async(std::launch::async, [this, buffers = std::exchange(batchBuffers_, {}),
                                            ways = std::exchange(batchWays_, {})] {
                WayScratch scratch;
                WayResults results;
                for (const osmium::Way* way : ways) {
                    ProcessWay(*way, scratch, results);
                }
                return results;
            }));
        // A fifth batch makes the reading thread wait for the oldest one. This limits both the
        // threads and the buffers held in memory when matching is slower than reading.
        while (pending_.size() > kBatchesAtOnce) {
            TakeOldest();
        }
    }

    // Waits for the batch if it is still at work, and passes on an exception thrown in it. Only
    // the reading thread calls this, so best_ and ways_ need no lock. pending_ must not be empty.
    void TakeOldest() {
        WayResults results = pending_.front().get();
        pending_.pop_front();
        for (const Offered& offer : results.offers) {
            Offer(offer.camera, offer.road, offer.onRoad, offer.metres, offer.limit);
        }
        for (auto& [id, facts] : results.members) {
            ways_[id] = facts;
        }
    }

    void Drain() {
        while (!pending_.empty()) {
            TakeOldest();
        }
    }

    // Several threads run this at once, so it is const and writes only to the scratch and results
    // of its own batch. The tests on tags come first, because looking up the location of every
    // node is the costly part.
    void ProcessWay(const osmium::Way& way, WayScratch& scratch, WayResults& results) const {
        const osmium::TagList& tags = way.tags();
        const bool member = wantedWays_.find(way.id()) != wantedWays_.end();
        const char* highway = tags["highway"];
        const bool carRoad = highway != nullptr && scratch.carRoads.Get(highway, IsCarRoad);
        // When no camera lacks a limit, roads have nothing to give, and only member ways are still
        // of interest.
        if (!member && (!carRoad || needy_.empty())) {
            return;
        }
        const char* maxspeed = tags["maxspeed"];
        std::optional<Speed> limit =
            maxspeed != nullptr ? scratch.limits.Get(maxspeed, ParseSpeedTag) : std::nullopt;
        // A road without a readable limit is passed over, so a camera beside it takes the nearest
        // road that does have one.
        const bool road = limit && carRoad && !needy_.empty();
        if (!member && !road) {
            return;
        }
        // An extract cuts roads at its border: nodes outside it have no location.
        std::vector<osmium::Location>& points = scratch.points;
        points.clear();
        for (const osmium::NodeRef& node : way.nodes()) {
            // An unknown node still takes its place as an undefined location, so the points match
            // the nodes of the way one for one.
            points.push_back(node.ref() > 0 ? locations_.Get(static_cast<std::uint64_t>(node.ref()))
                                            : osmium::Location{});
        }
        if (member) {
            NoteMemberWay(way, limit, points, results);
        }
        if (road) {
            MatchRoad(way, *limit, scratch, results);
        }
    }

  public:
    // Everything read: the cameras with their limits, in the order found.
    void Finish() {
        // The order of the steps below matters: the last batches first, then the limits of ways
        // and roads, then sharing within sections, and last the removal of unlocated cameras,
        // which shifts the indexes.
        Launch();
        Drain();
        // A file without ways has never come to Prepare, and without it there would be no cameras.
        if (!prepared_) {
            Prepare();
        }
        for (Camera& camera : cameras_) {
            if (camera.object == 'w') {
                auto way = ways_.find(camera.id);
                if (way != ways_.end() && way->second.located) {
                    camera.longitude = way->second.longitude;
                    camera.latitude = way->second.latitude;
                    // The limit of the relation, set when the camera was made, goes before the
                    // maxspeed of the way itself.
                    if (!camera.limit && way->second.limit) {
                        camera.limit = way->second.limit;
                        camera.source = LimitSource::kRoad;
                        camera.road = camera.id;
                    }
                }
            }
        }
        for (std::size_t i = 0; i < cameras_.size(); ++i) {
            // Road 0 means that no road was offered. The limit is tested again, so that a road
            // never replaces one that the camera already has.
            if (best_[i].road != 0 && !cameras_[i].limit) {
                cameras_[i].limit = best_[i].limit;
                cameras_[i].source =
                    best_[i].onRoad ? LimitSource::kRoad : LimitSource::kNearbyRoad;
                cameras_[i].road = best_[i].road;
                cameras_[i].roadMetres = best_[i].metres;
            }
        }
        // Done before the removal below, so that a section end whose position is unknown can still
        // give its limit to the other end.
        ShareSectionLimits();
        std::vector<Camera> located;
        for (std::size_t i = 0; i < cameras_.size(); ++i) {
            // For cameras that are ways, located_ stays false from the start, so their position is
            // asked of the ways read.
            if (located_[i] || (cameras_[i].object == 'w' && IsLocatedWay(cameras_[i].id))) {
                located.push_back(cameras_[i]);
            }
        }
        cameras_ = std::move(located);
    }

  private:
    static std::optional<Speed> ParseSpeedTag(const char* value) { return ParseSpeed(value); }

    // Nodes come sorted by id: the wanted ones are met in order, without a look-up each.
    bool IsWantedNode(std::int64_t id) {
        // An id below the last one means that the nodes are not in order, and the cursor is set
        // anew by bisection. With 5 and 9 wanted, node 7 leaves it at 9; a node 5 after that takes
        // it back to the first entry.
        if (id < lastNode_) {
            wantedAt_ = static_cast<std::size_t>(
                std::lower_bound(wantedSorted_.begin(), wantedSorted_.end(), id) -
                wantedSorted_.begin());
        }
        lastNode_ = id;
        while (wantedAt_ < wantedSorted_.size() && wantedSorted_[wantedAt_] < id) {
            ++wantedAt_;
        }
        return wantedAt_ < wantedSorted_.size() && wantedSorted_[wantedAt_] == id;
    }

    // road is 0 until a first offer comes, and the other fields mean nothing before that.
    struct Candidate {
        std::int64_t road = 0;
        bool onRoad = false;
        double metres = 0;
        Speed limit;
    };

    bool IsLocatedWay(std::int64_t id) const {
        auto way = ways_.find(id);
        return way != ways_.end() && way->second.located;
    }

    // Settles what nodes and relations can tell: the limit of the node itself goes before that of
    // the relation. A member that is not in the file, as beyond the border of an extract, still
    // becomes a camera here, but without a position, and Finish drops it.
    void AddNodeCamera(Kind kind, std::int64_t id, const EnforcementRelation* relation,
                       SectionRole role) {
        Camera camera;
        camera.kind = kind;
        camera.id = id;
        camera.role = role;
        bool located = false;
        auto facts = nodes_.find(id);
        if (facts != nodes_.end()) {
            camera.longitude = facts->second.longitude;
            camera.latitude = facts->second.latitude;
            located = facts->second.located;
            camera.direction = facts->second.direction;
            camera.directionDegrees = ParseDirection(camera.direction);
            if (facts->second.limit) {
                camera.limit = facts->second.limit;
                camera.source = LimitSource::kCamera;
            }
        }
        if (relation != nullptr) {
            camera.relation = relation->id;
            if (!camera.limit && relation->limit) {
                camera.limit = relation->limit;
                camera.source = LimitSource::kRelation;
            }
        }
        // A limit tagged on a red-light camera is cleared, and Prepare keeps the camera off the
        // grid, so no road gives it one later.
        if (kind == Kind::kRedLight) {
            camera.limit.reset();
            camera.source = LimitSource::kNone;
        }
        // Both lists grow together, because an index must mean the same camera in each.
        cameras_.push_back(std::move(camera));
        located_.push_back(located);
    }

    // No way has been matched yet when this runs, so only the relation can give a limit here.
    // Finish adds the position, and the maxspeed of the way where the relation has none.
    void AddWayCamera(std::int64_t id, const EnforcementRelation& relation, SectionRole role) {
        Camera camera;
        camera.kind = relation.kind;
        camera.object = 'w';
        camera.id = id;
        camera.relation = relation.id;
        camera.role = role;
        if (relation.limit && relation.kind != Kind::kRedLight) {
            camera.limit = relation.limit;
            camera.source = LimitSource::kRelation;
        }
        cameras_.push_back(std::move(camera));
        located_.push_back(false);
    }

    // All nodes are read (a file has its nodes before its ways): the cameras are settled, and
    // those still without a limit are put on the grid for the roads to find.
    void Prepare() {
        prepared_ = true;
        locations_.Prepare();
        std::unordered_set<std::int64_t> notFixed;  // devices of red-light and section relations
        std::unordered_map<std::int64_t, const EnforcementRelation*> fixedRelation;
        // All relations are sorted into kinds before any camera is made, so that the result does
        // not depend on which relation comes first in the file.
        for (const EnforcementRelation& relation : relations_) {
            if (relation.kind == Kind::kSection) {
                for (const auto* ends : {&relation.from, &relation.to}) {
                    for (const Member& end : *ends) {
                        if (end.object == 'n') {
                            notFixed.insert(end.ref);
                        }
                    }
                }
            }
            for (const Member& device : relation.devices) {
                if (device.object != 'n') {
                    continue;
                }
                if (relation.kind == Kind::kSpeed) {
                    // emplace keeps the first entry, so a device of several speed relations takes
                    // its limit from the first of them.
                    fixedRelation.emplace(device.ref, &relation);
                } else {
                    notFixed.insert(device.ref);
                }
            }
        }
        // Nodes that already have a red-light or fixed camera. Section ends do not go through it:
        // a node where one section ends and the next begins becomes a camera for each of the two.
        std::unordered_set<std::int64_t> done;
        for (const EnforcementRelation& relation : relations_) {
            if (relation.kind == Kind::kSection) {
                for (const Member& from : relation.from) {
                    AddMember(from, relation, SectionRole::kStart);
                }
                for (const Member& to : relation.to) {
                    AddMember(to, relation, SectionRole::kEnd);
                }
            } else {
                for (const Member& device : relation.devices) {
                    if (device.object != 'n') {
                        continue;
                    }
                    if (relation.kind == Kind::kRedLight && done.insert(device.ref).second) {
                        AddNodeCamera(Kind::kRedLight, device.ref, &relation, SectionRole::kNone);
                    }
                }
            }
        }
        for (std::int64_t id : taggedCameras_) {
            const NodeFacts& facts = nodes_[id];
            // A node tagged as a speed camera that serves a section or a red light is not listed
            // as a fixed camera too; its speed tag adds nothing to what the relation says.
            if (notFixed.count(id) != 0 && !facts.redLight) {
                continue;
            }
            // A node with both tags becomes one red-light camera.
            if (facts.redLight) {
                if (done.insert(id).second) {
                    AddNodeCamera(Kind::kRedLight, id, nullptr, SectionRole::kNone);
                }
                continue;
            }
            if (done.insert(id).second) {
                auto relation = fixedRelation.find(id);
                AddNodeCamera(Kind::kSpeed, id,
                              relation != fixedRelation.end() ? relation->second : nullptr,
                              SectionRole::kNone);
            }
        }
        // Devices of speed relations that carry no camera tag of their own.
        for (const auto& [id, relation] : fixedRelation) {
            // A node named both by a speed relation and by one of another kind is left to the
            // other kind.
            if (notFixed.count(id) == 0 && done.insert(id).second) {
                AddNodeCamera(Kind::kSpeed, id, relation, SectionRole::kNone);
            }
        }
        // Made only now that the list is complete. No camera may be added or moved while ways are
        // being matched, since the threads read cameras_ and their offers refer to it by index.
        best_.assign(cameras_.size(), Candidate{});
        for (std::size_t i = 0; i < cameras_.size(); ++i) {
            const Camera& camera = cameras_[i];
            // Ways are never on the grid, as their located_ is false, so each camera that a road
            // is matched with is a node.
            if (camera.limit || camera.kind == Kind::kRedLight || !located_[i]) {
                continue;
            }
            needy_.push_back(i);
            grid_[GridKey(Column(camera.longitude), Row(camera.latitude))].push_back(i);
        }
    }

    void AddMember(const Member& member, const EnforcementRelation& relation, SectionRole role) {
        if (member.object == 'n') {
            AddNodeCamera(Kind::kSection, member.ref, &relation, role);
        } else {
            AddWayCamera(member.ref, relation, role);
        }
    }

    // Counted from 180 degrees west, so a longitude of 4.905 is in column 18490. floor, unlike a
    // plain cast, also rounds down what lies just west of the edge: -180.001 gives -1, not 0.
    static long long Column(double longitude) {
        return static_cast<long long>(std::floor((longitude + 180.0) / kGridDegrees));
    }
    static long long Row(double latitude) {
        return static_cast<long long>(std::floor((latitude + 90.0) / kGridDegrees));
    }

    static void NoteMemberWay(const osmium::Way& way, const std::optional<Speed>& limit,
                              const std::vector<osmium::Location>& points, WayResults& results) {
        WayFacts facts;
        facts.limit = limit;
        if (!points.empty()) {
            // The middle is counted in nodes, not in metres: of five nodes it is the third. If
            // that node is not in the file, the way counts as unlocated even though others are
            // known.
            const osmium::Location middle = points[points.size() / 2];
            if (middle.valid()) {
                facts.longitude = middle.lon();
                facts.latitude = middle.lat();
                facts.located = true;
            }
        }
        results.members.emplace_back(way.id(), facts);
    }

    // A road that the camera stands on goes before any road beside it, and among equals the nearer
    // one wins. On a tie the earlier offer stays: a camera on the node where two roads cross takes
    // the limit of the one first in the file. That is why batches are taken in order.
    void Offer(std::size_t camera, std::int64_t road, bool onRoad, double metres,
               const Speed& limit) {
        Candidate& best = best_[camera];
        const bool better = best.road == 0 || (onRoad && !best.onRoad) ||
                            (onRoad == best.onRoad && metres < best.metres);
        if (better) {
            best = Candidate{road, onRoad, metres, limit};
        }
    }

    void MatchRoad(const osmium::Way& way, const Speed& limit, WayScratch& scratch,
                   WayResults& results) const {
        const std::vector<osmium::Location>& points = scratch.points;
        // The box in the file's fixed-point units, turned into degrees once: a way's every node
        // would otherwise cost two divisions.
        std::int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
        for (const osmium::Location& point : points) {
            if (point.valid()) {
                minX = std::min(minX, point.x());
                maxX = std::max(maxX, point.x());
                minY = std::min(minY, point.y());
                maxY = std::max(maxY, point.y());
            }
        }
        // The bounds are still crossed only if no node of the way has a location.
        if (minX > maxX) {
            return;
        }
        const double west = osmium::Location{minX, minY}.lon_without_check();
        const double east = osmium::Location{maxX, maxY}.lon_without_check();
        const double south = osmium::Location{minX, minY}.lat_without_check();
        const double north = osmium::Location{maxX, maxY}.lat_without_check();
        // 30 m is under 0.0003 degree of latitude; of longitude too, below 60 degrees north.
        const double margin =
            kNearbyRoadMetres / (kEarthRadius * kPi / 180.0) /
            std::max(0.05, std::cos(std::max(std::abs(south), std::abs(north)) * kPi / 180.0));
        // The margin is worked out for longitude and used for latitude as well, where it is merely
        // wider than needed; the test in metres below decides. The lower bound of 0.05 on the
        // cosine stops it from growing without end near the poles.
        const long long c0 = Column(west - margin), c1 = Column(east + margin);
        const long long r0 = Row(south - margin), r1 = Row(north + margin);
        std::vector<std::size_t>& near = scratch.near;
        near.clear();
        // With more cells in the box than cameras in need, going through the cameras is cheaper: a
        // box of 4 by 2 cells and three cameras takes all three without looking at the grid.
        if ((c1 - c0 + 1) * (r1 - r0 + 1) > static_cast<long long>(needy_.size())) {
            near = needy_;
        } else {
            for (long long r = r0; r <= r1; ++r) {
                for (long long c = c0; c <= c1; ++c) {
                    auto cell = grid_.find(GridKey(c, r));
                    if (cell != grid_.end()) {
                        near.insert(near.end(), cell->second.begin(), cell->second.end());
                    }
                }
            }
        }
        for (std::size_t i : near) {
            const Camera& camera = cameras_[i];
            // A cell is much larger than the margin, so this drops most of its cameras before the
            // distances are computed.
            if (camera.longitude < west - margin || camera.longitude > east + margin ||
                camera.latitude < south - margin || camera.latitude > north + margin) {
                continue;
            }
            // A camera that is one of the road's own nodes stands on it.
            bool onRoad = false;
            for (const osmium::NodeRef& node : way.nodes()) {
                onRoad = onRoad || node.ref() == camera.id;
            }
            if (onRoad) {
                // The distance is set to 0 without measuring, as the camera is one of the road's
                // own nodes.
                results.offers.push_back({i, way.id(), true, 0, limit});
                continue;
            }
            // The camera is the origin of the plane, which is why the segments below are measured
            // from (0, 0).
            LocalPlane plane(camera.latitude);
            double metres = -1;
            bool hasPrevious = false;
            double px = 0, py = 0;
            for (const osmium::Location& point : points) {
                if (!point.valid()) {
                    // A node without a location breaks the line, so that no straight piece is
                    // drawn across a part of the road that is not known.
                    hasPrevious = false;
                    continue;
                }
                const double x = (point.lon_without_check() - camera.longitude) * plane.xScale;
                const double y = (point.lat_without_check() - camera.latitude) * plane.yScale;
                double d = std::sqrt(x * x + y * y);
                // The first point after a break counts by itself. Each later one closes a segment,
                // which includes the point, so the shorter distance is found in one step.
                if (hasPrevious) {
                    d = SegmentMetres(0, 0, px, py, x, y);
                }
                if (metres < 0 || d < metres) {
                    metres = d;
                }
                px = x;
                py = y;
                hasPrevious = true;
            }
            if (metres >= 0 && metres <= kNearbyRoadMetres) {
                results.offers.push_back({i, way.id(), false, metres, limit});
            }
        }
    }

    // Both ends of a section are watched against one limit: the start's, else the end's.
    void ShareSectionLimits() {
        std::map<std::int64_t, std::pair<std::optional<Speed>, LimitSource>> shared;
        // The first round looks only at starts, the second at ends, and whatever is found first
        // for a relation stays. With 80 at the start and nothing at the end, the end gets 80; two
        // ends with limits of their own both keep them.
        for (int pass = 0; pass < 2; ++pass) {
            const SectionRole role = pass == 0 ? SectionRole::kStart : SectionRole::kEnd;
            for (const Camera& camera : cameras_) {
                if (camera.kind == Kind::kSection && camera.role == role && camera.limit &&
                    shared.find(camera.relation) == shared.end()) {
                    shared[camera.relation] = {camera.limit, camera.source};
                }
            }
        }
        for (Camera& camera : cameras_) {
            auto limit = shared.find(camera.relation);
            if (camera.kind == Kind::kSection && !camera.limit && limit != shared.end()) {
                camera.limit = limit->second.first;
                // Whatever the first end had its limit from, this one has it through the relation,
                // and the list should say so.
                camera.source = LimitSource::kRelation;
            }
        }
    }

    const std::vector<EnforcementRelation>& relations_;
    std::vector<Camera>& cameras_;
    // One entry for each camera in cameras_, at the same index.
    std::vector<bool> located_;
    std::unordered_set<std::int64_t> wantedNodes_, wantedWays_;
    std::vector<std::int64_t> wantedSorted_;
    std::size_t wantedAt_ = 0;
    // The lowest value there is, so the first node never looks like a step back.
    std::int64_t lastNode_ = INT64_MIN;
    std::unordered_map<std::int64_t, NodeFacts> nodes_;
    std::vector<std::int64_t> taggedCameras_;
    std::unordered_map<std::int64_t, WayFacts> ways_;
    bool prepared_ = false;
    std::vector<std::size_t> needy_;
    NodeLocations locations_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> grid_;
    std::vector<Candidate> best_;
    // Batches of ways being matched, oldest first; last, so that they end before what they read.
    std::vector<std::shared_ptr<const osmium::memory::Buffer>> batchBuffers_;
    std::vector<const osmium::Way*> batchWays_;  // in batchBuffers_
    std::deque<std::future<WayResults>> pending_;
};

// Reads the file once and hands each buffer to the handlers before the next is read, so nothing in
// them may point into a buffer after the call.
template <typename... Handlers>
void ReadPass(const std::string& name, int pass, osmium::osm_entity_bits::type entities,
              ReadProgress* progress, Handlers&... handlers) {
    // Versions, times and users are no use here, and leaving them undecoded saves time.
    osmium::io::Reader reader{osmium::io::File{name}, entities, osmium::io::read_meta::no};
    while (osmium::memory::Buffer buffer = reader.read()) {
        if (progress != nullptr) {
            progress->Update(name, pass, reader.offset(), reader.file_size());
        }
        osmium::apply(buffer, handlers...);
    }
    // close() throws errors that the destructor would swallow, so a file that fails at its end is
    // reported and not taken as complete.
    reader.close();
}

// The relations are declared first because the second pass refers to them until it ends. That pass
// has its own loop, as the matching threads need the buffers for longer than one turn of it.
void ReadOne(const std::string& name, ReadProgress* progress, std::vector<Camera>& cameras) {
    RelationPass relations;
    ReadPass(name, 1, osmium::osm_entity_bits::relation, progress, relations);
    NodeWayPass found(relations.relations, cameras);
    osmium::io::Reader reader{osmium::io::File{name},
                              osmium::osm_entity_bits::node | osmium::osm_entity_bits::way,
                              osmium::io::read_meta::no};
    while (osmium::memory::Buffer read = reader.read()) {
        if (progress != nullptr) {
            progress->Update(name, 2, reader.offset(), reader.file_size());
        }
        // Shared ownership keeps the buffer alive for the batches that point into it, after this
        // loop has gone on to the next.
        auto buffer = std::make_shared<const osmium::memory::Buffer>(std::move(read));
        for (const osmium::OSMEntity& entity : *buffer) {
            if (entity.type() == osmium::item_type::node) {
                found.Node(static_cast<const osmium::Node&>(entity));
            } else if (entity.type() == osmium::item_type::way) {
                found.Way(buffer, static_cast<const osmium::Way&>(entity));
            }
        }
    }
    reader.close();
    found.Finish();
}

}  // namespace

int ReadCameras(const std::vector<std::string>& files, ReadProgress* progress,
                std::vector<Camera>& cameras, std::string& error) {
    // What makes two cameras the same one. Files that overlap give each camera once, from the
    // first file that has it. The relation is part of the key, so a node shared by two sections
    // stays in the list for both.
    std::set<std::tuple<char, std::int64_t, int, std::int64_t>> seen;
    for (const Camera& camera : cameras) {
        seen.emplace(camera.object, camera.id, static_cast<int>(camera.kind), camera.relation);
    }
    for (const std::string& name : files) {
        // Collected apart for each file, so a file that fails halfway adds nothing. The cameras of
        // the files before it stay in the result.
        std::vector<Camera> found;
        try {
            ReadOne(name, progress, found);
        } catch (const std::exception& e) {
            // The progress line is cleared before the caller prints the error.
            if (progress != nullptr) {
                progress->Done();
            }
            error = name + ": " + e.what();
            return 1;
        }
        for (Camera& camera : found) {
            if (seen.emplace(camera.object, camera.id, static_cast<int>(camera.kind),
                             camera.relation)
                    .second) {
                cameras.push_back(std::move(camera));
            }
        }
    }
    if (progress != nullptr) {
        progress->Done();
    }
    return 0;
}

// These words appear in the printed list and as values in its JSON, so changing one changes what
// readers of that output see. The return after the switch answers for a value outside the
// enumeration.
const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::kSpeed:
            return "speed";
        case Kind::kRedLight:
            return "redlight";
        case Kind::kSection:
            return "section";
    }
    return "speed";
}

// Names the source of a limit in the same list. "road" stands for both a road the camera is on and
// a way that is itself the camera.
const char* SourceName(LimitSource source) {
    switch (source) {
        case LimitSource::kNone:
            return "none";
        case LimitSource::kCamera:
            return "camera";
        case LimitSource::kRelation:
            return "relation";
        case LimitSource::kRoad:
            return "road";
        case LimitSource::kNearbyRoad:
            return "nearby road";
    }
    return "none";
}

}  // namespace ks::osm
