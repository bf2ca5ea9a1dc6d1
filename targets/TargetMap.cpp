/*
 * Stores targets by value and points their ownerMap at the map holding them. Copying or moving the
 * container leaves those pointers naming the source map, so these operations finish with adoptAll,
 * while insert sets only its new entry.
 */
#include "targets/TargetMap.h"

TargetMap::TargetMap(const TargetMap& other)
    : map_(other.map_)
{
    adoptAll();
}

TargetMap::TargetMap(TargetMap&& other) noexcept
    : map_(std::move(other.map_))
{
    // A moved-from std::map is valid but not guaranteed empty.
    other.map_.clear();
    adoptAll();
}

TargetMap& TargetMap::operator=(const TargetMap& other)
{
    if (this != &other) {
        // Built aside and swapped in, so that no entry is assigned over while
        // the map is half copied.
        Container copy(other.map_);
        // The old entries now sit in copy and die with it, so pointers to them dangle after this
        // block.
        map_.swap(copy);
        adoptAll();
    }
    return *this;
}

TargetMap& TargetMap::operator=(TargetMap&& other) noexcept
{
    if (this != &other) {
        map_ = std::move(other.map_);
        other.map_.clear();
        adoptAll();
    }
    return *this;
}

std::pair<TargetMap::iterator, bool> TargetMap::insert(const Target& target)
{
    auto result = map_.insert(value_type(target.name, target));
    // On a duplicate name the iterator gives the resident entry, whose owner is already set.
    if (result.second)
        result.first->second.ownerMap = this;
    return result;
}

Target* TargetMap::findTarget(const std::string& name)
{
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : &it->second;
}

const Target* TargetMap::findTarget(const std::string& name) const
{
    auto it = map_.find(name);
    return it == map_.end() ? nullptr : &it->second;
}

void TargetMap::adoptAll()
{
    for (auto& entry : map_)
        entry.second.ownerMap = this;
}
