// The rows of a model's page in the components browser, in the running
// program on the sample model: the scene tree's and the entities' asks to
// bring a row into sight and to repaint the list reach the list itself.
#include "ProgramFixture.h"

#include "app/NamedDocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/ProgramGlobals.h"
#include "model/entities/ComponentsBrowser.h"
#include "model/entities/EntityListViewItem.h"
#include "model/entities/GenericListView.h"
#include "model/entities/ModelWindowHooks.h"
#include "model/scenetree/SceneViewHooks.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTabWidget>
#include <QTreeWidgetItemIterator>

#include <functional>
#include <vector>

namespace {

class BrowserRows : public ::testing::Test {
protected:
    void SetUp() override
    {
        view = program.openSampleModel(QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath());
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->getBrowserPage(), nullptr);
        list = view->getBrowserPage()->getListView();
        ASSERT_NE(list, nullptr);
        // The model's page in front, every row open, in a list that shows
        // only a few of them.
        for (QWidget* page = list; page && page->parentWidget(); page = page->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(page->parentWidget()->parentWidget()))
                tabs->setCurrentWidget(page);
        list->expandAll();
        list->setFixedHeight(60);
        ASSERT_TRUE(list->isVisible());
        ASSERT_TRUE(orvtest::waitFor([this] { return list->height() == 60; })) << "the list is 60 pixels high";
        for (QTreeWidgetItemIterator it(list); *it; ++it)
            rows.push_back(static_cast<EntityListViewItem*>(*it));
        ASSERT_GT(rows.size(), 4u);
    }

    RunningProgram program;
    threeDrawMulti_c* view = nullptr;
    GenericListView* list = nullptr;
    std::vector<EntityListViewItem*> rows;
};

} // namespace

TEST_F(BrowserRows, ARowAskedForComesIntoSight)
{
    ModelWindowHooks* windows = modelWindowHooks();
    ASSERT_NE(windows, nullptr);
    const QRect shown = list->viewport()->rect();
    for (EntityListViewItem* row : { rows.back(), rows.front(), rows[rows.size() / 2] }) {
        windows->ensureItemVisible(row);
        EXPECT_TRUE(orvtest::waitFor([&] { return shown.contains(list->visualItemRect(row)); }))
            << row->text(0).toStdString();
    }
    // A row of no list is passed over.
    windows->ensureItemVisible(nullptr);
}

TEST_F(BrowserRows, TheListRepaintsWhenTheTreeOrAnEntityAsks)
{
    ModelWindowHooks* windows = modelWindowHooks();
    SceneViewHooks* scene = sceneViewHooks(view);
    ASSERT_NE(windows, nullptr);
    ASSERT_NE(scene, nullptr);
    const std::function<void()> asks[] = {
        [&] { windows->repaintItemList(rows.front()); },
        [&] { scene->refreshBrowser(); },
    };
    for (const auto& ask : asks) {
        // What the list had waiting is painted now, so that the counter
        // sees only the paint the ask brings.
        list->viewport()->repaint();
        PaintCounter counter(list->viewport());
        ask();
        EXPECT_TRUE(orvtest::waitFor([&] { return counter.paints > 0; })) << "the list repainted";
        EXPECT_GT(counter.paints, 0);
    }
    windows->repaintItemList(nullptr);
}
