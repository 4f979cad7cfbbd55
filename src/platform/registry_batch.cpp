/*
 * Carries out registry changes one at a time against the store and remembers what it has already
 * looked up. Apply sends a change to the step for its kind, except that a run of values for one
 * key goes straight to StoreValue. The caches keyIds_, stored_ and last_ must agree with the
 * store, so a deletion drops the entries it could make wrong. A change must stay in place while
 * later ones are applied, because last_ points at the path inside it.
 */
#include "platform/registry_batch.h"

namespace ks::registry_detail {

bool BatchWriter::Apply(const RegChange& change) {
    if (change.kind == RegChange::Kind::kSetValue && InLastKey(change)) {
        return StoreValue(*last_.values, last_.id, change);
    }
    // Reset before the steps below run: a deletion erases entries of stored_, and last_.values may
    // point into one.
    last_ = LastKey{};
    std::vector<std::u16string> path = SplitPath(change.path);
    switch (change.kind) {
        case RegChange::Kind::kCreateKey:
            return EnsureKey(change.root, path) != kNoKeyId;
        case RegChange::Kind::kDeleteKey:
            return DeleteKey(change.root, path);
        case RegChange::Kind::kSetValue:
            return SetValue(change, path);
        case RegChange::Kind::kDeleteValue:
            return DeleteValue(change, path);
    }
    return true;
}

bool BatchWriter::InLastKey(const RegChange& change) const {
    return last_.values != nullptr && change.root == last_.root && change.path == *last_.path;
}

std::int64_t BatchWriter::EnsureKey(RegKey root, const std::vector<std::u16string>& path) {
    std::int64_t id = RootId(root);
    std::string prefix;
    for (const auto& element : path) {
        prefix += Folded(element);
        prefix += '\\';
        auto [it, added] = keyIds_.try_emplace({root, prefix}, kNoKeyId);
        if (added) {
            it->second = store_.Ensure(id, element);
        }
        id = it->second;
        if (id == kNoKeyId) {
            // The placeholder is taken out again, so keyIds_ keeps only ids of keys that exist.
            keyIds_.erase(it);
            return kNoKeyId;
        }
    }
    return id;
}

bool BatchWriter::DeleteKey(RegKey root, const std::vector<std::u16string>& path) {
    // Whatever was known below the key may be gone with it.
    keyIds_.clear();
    stored_.clear();
    std::int64_t id = store_.Lookup(root, path);
    // A key that is not there counts as deleted, so only a failing store gives false.
    return id == kNoKeyId || store_.DeleteTree(id);
}

bool BatchWriter::SetValue(const RegChange& change, const std::vector<std::u16string>& path) {
    std::int64_t id = EnsureKey(change.root, path);
    if (id == kNoKeyId) {
        return false;
    }
    auto [values, added] = stored_.try_emplace(id);
    if (added) {
        values->second = store_.ValuesByFolded(id);
    }
    bool ok = StoreValue(values->second, id, change);
    // Entries of a std::map stay in place when others are added, so this pointer holds until a
    // deletion.
    last_ = LastKey{change.root, &change.path, id, &values->second};
    return ok;
}

bool BatchWriter::DeleteValue(const RegChange& change, const std::vector<std::u16string>& path) {
    std::int64_t id = store_.Lookup(change.root, path);
    if (id == kNoKeyId) {
        return true;
    }
    stored_.erase(id);
    return store_.DeleteValue(id, change.name);
}

bool BatchWriter::StoreValue(ValueMap& values, std::int64_t id, const RegChange& change) {
    std::string folded = Folded(change.name);
    auto found = values.find(folded);
    // The spelling is compared too: a name that differs only in case is written again.
    if (found != values.end() && found->second.name == change.name &&
        found->second.type == change.type && found->second.data == change.data) {
        return true;
    }
    if (!store_.SetValue(id, change.name, change.type, change.data)) {
        return false;
    }
    values[std::move(folded)] = ValueRow{change.name, change.type, change.data};
    return true;
}

}  // namespace ks::registry_detail
