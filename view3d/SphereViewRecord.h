#pragma once
// What a 3D view keeps of the sphere views of bubble windows that draw its
// model: which of 32 bits each holds in the model objects' view masks (an
// object a sphere view's scan can see carries that view's bit), and whether
// one of them is drawing the model through this view right now.
//
// The entries only name their sphere views; the views take an entry when
// they are made and give it back when they go.

#include <array>

// What a sphere view is told by the 3D view it draws: the view is going,
// and with it its model.
class SphereViewClient {
public:
    virtual void sphereViewSourceGone() = 0;

protected:
    ~SphereViewClient() = default;
};

struct SphereViewRecord {
    std::array<SphereViewClient*, 32> entries {};
    // Set while a sphere view draws (or surveys) this view's model: the
    // scene drawing then leaves out what belongs to the 3D view alone.
    bool rendering = false;
};

// Stores view in the first free entry and gives its bit (1 << index); 0
// when every entry is taken.
int registerSphereView(SphereViewRecord& record, SphereViewClient* view);
// Frees every entry that names view.
void unregisterSphereView(SphereViewRecord& record, const SphereViewClient* view);
// Tells every sphere view of the record that its 3D view is going and
// empties the record.
void releaseSphereViews(SphereViewRecord& record);
