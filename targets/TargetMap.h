#pragma once
// The targets of a scan, a scan node, the survey or the bundle: an ordered
// map from name to Target by value (byte-wise std::string order). The map
// owns its targets and keeps each target's ownerMap pointing at itself, also
// across copies and moves; a target's name equals its key except between a
// rename and Target::rekeyRenamedTarget.

#include <map>
#include <string>
#include <utility>

#include "targets/Target.h"

class TargetMap {
public:
    using Container = std::map<std::string, Target>;
    using iterator = Container::iterator;
    using const_iterator = Container::const_iterator;
    using size_type = Container::size_type;
    using value_type = Container::value_type;

    TargetMap() = default;
    TargetMap(const TargetMap& other);
    TargetMap(TargetMap&& other) noexcept;
    TargetMap& operator=(const TargetMap& other);
    TargetMap& operator=(TargetMap&& other) noexcept;
    ~TargetMap() = default;

    // Inserts a copy of the target under its name. When the name is already
    // a key the map is left unchanged and the bool is false; the iterator
    // then points at the entry that stays.
    std::pair<iterator, bool> insert(const Target& target);

    iterator find(const std::string& name) { return map_.find(name); }
    const_iterator find(const std::string& name) const { return map_.find(name); }
    iterator lower_bound(const std::string& name) { return map_.lower_bound(name); }
    const_iterator lower_bound(const std::string& name) const { return map_.lower_bound(name); }
    // The stored target of that name, or null.
    Target* findTarget(const std::string& name);
    const Target* findTarget(const std::string& name) const;
    bool contains(const std::string& name) const { return map_.count(name) != 0; }

    // Number of entries erased (0 or 1).
    size_type erase(const std::string& name) { return map_.erase(name); }
    iterator erase(iterator pos) { return map_.erase(pos); }
    iterator eraseRange(iterator first, iterator last) { return map_.erase(first, last); }
    void clear() { map_.clear(); }

    size_type size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

    iterator begin() { return map_.begin(); }
    iterator end() { return map_.end(); }
    const_iterator begin() const { return map_.begin(); }
    const_iterator end() const { return map_.end(); }

private:
    void adoptAll();

    Container map_;
};
