#pragma once
// A stand-in model view for the annotation tests: scans at given scanner
// positions, their ranges, and a record of the tie-in objects made.

#include "annotations/AnnotationStore.h"
#include "annotations/AnnotationViewHooks.h"

#include <map>
#include <string>
#include <vector>

class FakeAnnotationView : public AnnotationViewHooks {
public:
    FakeAnnotationView() { setAnnotationViewHooks(this); }
    ~FakeAnnotationView() override { setAnnotationViewHooks(nullptr); }

    // The view pointer the store and annotations are given; never
    // dereferenced below the view library.
    threeDrawClass_c* view() { return reinterpret_cast<threeDrawClass_c*>(&tag); }

    AnnotationStore* annotationStore(threeDrawClass_c*) override { return store; }
    bool scanPosition(threeDrawClass_c*, const std::string& name, Vector3d* position) override
    {
        for (const AnnotationScanNode& node : nodes)
            if (node.name == name) {
                *position = node.scannerPosition;
                return true;
            }
        return false;
    }
    std::vector<AnnotationScanNode> scanNodes(threeDrawClass_c*) override { return nodes; }
    std::vector<std::string> loadedQjcScans(threeDrawClass_c*) override { return loaded; }
    bool rangeDifferenceInScan(threeDrawClass_c*, const std::string& name, const Vector3d&, double* d) override
    {
        auto found = ranges.find(name);
        if (found == ranges.end())
            return false;
        *d = found->second;
        return true;
    }
    void addTieInObject(threeDrawClass_c*, const Vector3d&, const Vector3d&, double, const std::string& name) override
    {
        objects.push_back(name);
    }
    void removeTieInObject(threeDrawClass_c*, const std::string& name) override { removed.push_back(name); }

    AnnotationStore* store = nullptr;
    std::vector<AnnotationScanNode> nodes;
    std::vector<std::string> loaded;
    std::map<std::string, double> ranges;
    std::vector<std::string> objects;
    std::vector<std::string> removed;

private:
    int tag = 0;
};
