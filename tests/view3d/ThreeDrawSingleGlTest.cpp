#include <iostream>
#include "tests/view3d/SingleViewFixture.h"
#include "model/ScanNodeFixture.h"

#include "model/scenetree/ImageNode.h"
#include "scanfiles/ScannerScan.h"
#include "view3d/OglClassP.h"
#include "services/GlobalVariables.h"

TEST_F(SingleScanViewTest, Explore)
{
    QImage image = picture();
    image.save("/tmp/i29_single.png");
    const auto points = drawnScanPoints();
    int inView = 0;
    for (const Vector3d& p : points) {
        int x, y;
        if (projectScanPoint(p, x, y))
            ++inView;
    }
    std::printf("points %zu in view %d\n", points.size(), inView);
    Vector3d lo(1e9,1e9,1e9), hi(-1e9,-1e9,-1e9);
    for (const Vector3d& p : points) { lo.x=std::min(lo.x,p.x);lo.y=std::min(lo.y,p.y);lo.z=std::min(lo.z,p.z);hi.x=std::max(hi.x,p.x);hi.y=std::max(hi.y,p.y);hi.z=std::max(hi.z,p.z);}
    std::cout << "lo " << lo << " hi " << hi << std::endl;
    std::cout << "eye " << view->getEyePosition() << " dir " << view->getViewDirection() << std::endl;
    ImageNode* node = view->getOwnScanNode();
    std::cout << "node r " << node->getRotation() << " t " << node->getTranslation() << std::endl;
    double r[16], t[16]; view->getRotationMatrix(r); view->getTranslationMatrix(t);
    for (int i=0;i<16;++i) std::cout << r[i] << " "; std::cout << std::endl;
    for (int i=0;i<16;++i) std::cout << t[i] << " "; std::cout << std::endl;
    const int* vp = view->getViewport(); std::cout << vp[0] << " " << vp[1] << " " << vp[2] << " " << vp[3] << std::endl;
}

TEST(SampleExplore, PipeRoom)
{
    TempHome home;
    gv = new GlobalVariables;
    gv->loadOptions();
    ScannerScan s;
    ASSERT_EQ(27, s.openScan("/work/wt/i29/samples/pipe-room.qjc", {}, false, 24.0f));
    auto* v = new threeDrawSingle_c(nullptr);
    ASSERT_TRUE(waitForGl(*v));
    v->attachScannerScan(&s);
    v->redraw();
    v->getWidget()->grabFramebuffer().save("/tmp/i29_room.png");
    v->setGlobalEyePosn(0, 0, 12);
    v->lookAt(Vector3d(0, 0, -1), Vector3d(0, 1, 0));
    v->redraw();
    v->getWidget()->grabFramebuffer().save("/tmp/i29_room_top.png");
    v->setGlobalEyePosn(-6, -7, 5);
    v->lookAt(unit(Vector3d(6, 7, -4.5)), Vector3d(0, 0, 1));
    v->redraw();
    v->getWidget()->grabFramebuffer().save("/tmp/i29_room_side.png");
    std::cout << "overview " << s.getOverview().nCols << "x" << s.getOverview().nRows << " factor " << s.getOverviewFactor() << std::endl;
    delete v;
    flushDeferredDeletes();
    delete gv; gv = nullptr;
}

TEST(SampleExplore, Pose)
{
    TempHome home;
    gv = new GlobalVariables;
    gv->loadOptions();
    const std::string path = home.file("p.qjc");
    ASSERT_TRUE(scannode::writeQjcScan(QString::fromStdString(path), 24, 16));
    ScannerScan s;
    ASSERT_EQ(27, s.openScan(path, {}, false, 24.0f));
    s.setScannerPose(Vector3d(2, 3, 1), Vector3d(0, 0, 0.5));
    auto* v = new threeDrawSingle_c(nullptr);
    ASSERT_TRUE(waitForGl(*v));
    v->attachScannerScan(&s);
    std::cout << "eye " << v->getEyePosition() << " global " << v->getGlobalEyePosn() << " dir " << v->getViewDirection() << " up " << v->getEyeAxis(1) << std::endl;
    Vector3d w; v->getScanPosition(v->getOwnScanNode()->getNameString(), w);
    std::cout << "scanpos " << w << " name " << v->getOwnScanNode()->getNameString() << std::endl;
    delete v;
    flushDeferredDeletes();
    delete gv; gv = nullptr;
}
