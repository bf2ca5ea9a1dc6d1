// List-view benchmarks: 50,000 items inserted into a Modelling Control list,
// all of them selected through the shared selection, and the list sorted,
// each next to its floor, a plain QTreeWidget doing the same with plain
// items.
//
// Runs on the offscreen platform unless another is set:
//   build/bench/bench_lists

#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "services/Messages.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTextEdit>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times filling a GenericListView, selecting its whole content and sorting it, and the same three
// jobs on a QTreeWidget holding the same names. Each benchmark function makes its own widget, so
// the runs share just the name vector, the status field and the selection that cancelSelections
// clears. Work that is not to be measured stands before the loop or between PauseTiming and
// ResumeTiming. main has to create the QApplication before a widget can exist.
constexpr int itemCount = 50000;

// Names in a scrambled order, so that sorting has work to do.
const std::vector<std::string>& names()
{
    static const std::vector<std::string> all = [] {
        std::vector<std::string> out;
        out.reserve(itemCount);
        // 7919 shares no factor with 50000, so the remainders run through 0 to 49999 without a
        // repeat: pipe0, pipe7919, pipe15838, and for i = 7 the product 55433 gives pipe5433. The
        // largest product, 49999 x 7919 = 395942081, still fits an int.
        for (int i = 0; i < itemCount; ++i)
            out.push_back("pipe" + std::to_string((i * 7919) % itemCount));
        return out;
    }();
    return all;
}

void fillList(GenericListView& list)
{
    for (const std::string& name : names())
        new EntityListViewItem(ItemObject(), &list, true, name, 7, 1, true, true, false, false, false, 0);
}

void fillPlain(QTreeWidget& tree)
{
    for (const std::string& name : names()) {
        // The constructor appends the item to the tree, which then owns and deletes it.
        auto* item = new QTreeWidgetItem(&tree);
        item->setText(0, QString::fromStdString(name));
    }
}

std::unique_ptr<GenericListView> makeList()
{
    return std::make_unique<GenericListView>(ListOwner(), nullptr, ModellingWorldList);
}

std::unique_ptr<QTreeWidget> makePlain()
{
    auto tree = std::make_unique<QTreeWidget>();
    // A tree starts in single selection, where selectAll does nothing.
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    return tree;
}

void insertItems(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto list = makeList();
        state.ResumeTiming();
        fillList(*list);
        state.PauseTiming();
        // Destroyed with the clock stopped; left to the end of the scope, the list would be taken
        // down after ResumeTiming and count as insertion.
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void insertItemsFloor(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = makePlain();
        state.ResumeTiming();
        fillPlain(*tree);
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void selectAllItems(benchmark::State& state)
{
    auto list = makeList();
    fillList(*list);
    for (auto _ : state) {
        list->selectAll(true);
        state.PauseTiming();
        // Each pass has to start with nothing selected, or a later selectAll would find its work
        // already done.
        GenericListView::cancelSelections();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void selectAllItemsFloor(benchmark::State& state)
{
    auto tree = makePlain();
    fillPlain(*tree);
    for (auto _ : state) {
        tree->selectAll();
        state.PauseTiming();
        tree->clearSelection();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void sortItems(benchmark::State& state)
{
    auto list = makeList();
    fillList(*list);
    bool ascending = true;
    for (auto _ : state) {
        // The order flips on each pass: the first sorts the scrambled names, the later ones a list
        // standing in the opposite order, so no pass repeats the order just made.
        list->sortItems(0, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

void sortItemsFloor(benchmark::State& state)
{
    auto tree = makePlain();
    fillPlain(*tree);
    bool ascending = true;
    for (auto _ : state) {
        tree->sortItems(0, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        ascending = !ascending;
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is constructed, so the variable
    // has to be set before that; a value from the user is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    // The status line the selection count goes to, as in the program.
    QTextEdit status;
    setStatusTextField(&status);

    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("Insert50k/GenericListView", insertItems)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Insert50k/plain QTreeWidget floor", insertItemsFloor)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SelectAll50k/GenericListView", selectAllItems)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SelectAll50k/plain QTreeWidget floor", selectAllItemsFloor)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Sort50k/GenericListView", sortItems)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Sort50k/plain QTreeWidget floor", sortItemsFloor)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // status is a local of main, so its pointer is withdrawn before the widget is destroyed.
    setStatusTextField(nullptr);
    return 0;
}
