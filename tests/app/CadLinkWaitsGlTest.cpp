// The CAD link in the program as it starts: lines a CAD plug-in sends while
// a model is being saved or opened wait, whatever event processing the save
// or the opening does (its question, its progress), and run in order once it
// has ended: a "load" never reaches the program while a model is half
// written or half read.
#include "ProgramFixture.h"

#include "app/DocumentEntry.h"
#include "app/OrvFunctionality.h"
#include "app/OrvInterface.h"
#include "app/Startup.h"
#include "cadlink/CadCommands.h"
#include "cadlink/CadLineQueue.h"
#include "cadlink/CadReply.h"
#include "cadlink/QJClientSocket.h"
#include "cadlink/QJSimpleServer.h"
#include "model/scenetree/ImageNode.h"
#include "model/scenetree/RotVkNode.h"
#include "services/ProgramInfo.h"
#include "view3d/ThreeDrawMulti.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <string>

namespace {

QString sampleFolder() { return QFileInfo(QStringLiteral(ORV_SAMPLE_SCAN)).absolutePath(); }

QByteArray littleEndian(qint32 value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((quint32(value) >> (8 * i)) & 0xff));
    return out;
}

// A CAD plug-in connected to the program's two servers (on free ports,
// children of the main window as the program's own are).
class CadPlugIn {
public:
    CadPlugIn()
    {
        if (cadCommands.empty())
            buildCadCommands(cadCommands);
        auto* renderServer = new QJSimpleServer(0, mainWindow, CadPortRole::render);
        auto* commandServer = new QJSimpleServer(0, mainWindow, CadPortRole::command);
        render.connectToHost(QHostAddress::LocalHost, renderServer->serverPort());
        command.connectToHost(QHostAddress::LocalHost, commandServer->serverPort());
        connected = orvtest::waitFor([&] {
            return render.state() == QAbstractSocket::ConnectedState
                && command.state() == QAbstractSocket::ConnectedState && renderSocket
                && renderSocket->peerPort() == render.localPort() && cadSocket
                && cadSocket->peerPort() == command.localPort();
        });
    }
    // Hands the bytes to the system without letting the program run: the
    // program reads them at its next event processing.
    void sendNow(QTcpSocket& to, const QByteArray& bytes)
    {
        to.write(bytes);
        to.flush();
    }
    QTcpSocket render;
    QTcpSocket command;
    bool connected = false;
};

QByteArray versionReply()
{
    const std::string title = programName;
    return littleEndian(2) + littleEndian(380004) + littleEndian(qint32(title.size()))
        + QByteArray(title.data(), qsizetype(title.size()));
}

} // namespace

// Save over a report changed on disk: the save asks first, and its question
// runs the event loop, in which the plug-in's lines arrive. They wait: no
// scan is opened and nothing is answered until the report is written; then
// the scan opens and the version is answered after it.
TEST(CadLinkInProgram, LinesSentDuringASaveWaitAndThenRunInOrder)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    const std::string report = view->getModelFileName();
    {
        QFile file(QString::fromStdString(report));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("<!-- written by another program -->\n");
    }
    const std::string scan = program.home.file("cad-scan.qjc");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scan)));
    CadPlugIn plugIn;
    ASSERT_TRUE(plugIn.connected);
    const int documents = orvFnc->documents.count;

    program.answer("was changed on disk", QStringLiteral("&Yes"));
    view->setModified(true);
    view->activateThreeDrawClass();
    plugIn.sendNow(plugIn.command, QByteArray("load ") + scan.c_str() + "\ngetVersion\n");
    mainWindow->action("fileSaveModelAction")->trigger();

    // The save has ended: the lines came during it and wait.
    EXPECT_EQ(boxesContaining(program.boxes(), "was changed on disk"), 1u);
    EXPECT_FALSE(view->isModified()) << "the model saved";
    EXPECT_EQ(waitingCadLineCount(), 2u) << "the lines came during the save";
    EXPECT_EQ(orvFnc->documents.count, documents) << "the scan was opened during the save";
    EXPECT_EQ(plugIn.render.bytesAvailable(), 0);

    // Then in order: the scan opened before the version is answered.
    int documentsWhenAnswered = -1;
    ASSERT_TRUE(orvtest::waitFor([&] {
        if (plugIn.render.bytesAvailable() > 0 && documentsWhenAnswered < 0)
            documentsWhenAnswered = orvFnc->documents.count;
        return plugIn.render.bytesAvailable() >= versionReply().size();
    })) << "the version answered";
    EXPECT_EQ(plugIn.render.readAll().toHex(), versionReply().toHex());
    EXPECT_EQ(documentsWhenAnswered, documents + 1) << "the scan opened first";
    EXPECT_EQ(waitingCadLineCount(), 0u);
}

// A model report opened while the plug-in sends: its lines wait until the
// model is open, then run in order.
TEST(CadLinkInProgram, LinesSentDuringAnOpeningWaitAndThenRunInOrder)
{
    RunningProgram program;
    const std::string report = program.copySampleModel(sampleFolder());
    ASSERT_FALSE(report.empty());
    const std::string scan = program.home.file("cad-scan.qjc");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ORV_SAMPLE_SCAN), QString::fromStdString(scan)));
    CadPlugIn plugIn;
    ASSERT_TRUE(plugIn.connected);
    const int documents = orvFnc->documents.count;

    plugIn.sendNow(plugIn.command, QByteArray("load ") + scan.c_str() + "\ncheckVersion 3 80 0 4\n");
    orvFnc->openModelReport(report);

    // The model is open; the lines came during its opening and wait.
    EXPECT_EQ(orvFnc->models.count, 1);
    EXPECT_EQ(waitingCadLineCount(), 2u) << "the lines came during the opening";
    EXPECT_EQ(orvFnc->documents.count, documents);
    EXPECT_EQ(plugIn.render.bytesAvailable(), 0);

    int documentsWhenAnswered = -1;
    ASSERT_TRUE(orvtest::waitFor([&] {
        if (plugIn.render.bytesAvailable() > 0 && documentsWhenAnswered < 0)
            documentsWhenAnswered = orvFnc->documents.count;
        return plugIn.render.bytesAvailable() >= 4;
    })) << "the version check answered";
    EXPECT_EQ(plugIn.render.readAll().toHex(), littleEndian(42).toHex());
    EXPECT_EQ(documentsWhenAnswered, documents + 1) << "the scan opened first";
}

// Loading a scan from the tree shows its progress, and what shows progress
// holds CAD lines as a save does: a line that comes while the scan loads
// waits until it is loaded, then runs. Before, it ran in the middle of the
// loading.
TEST(CadLinkInProgram, LinesSentWhileAScanLoadsFromTheTreeWait)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    RotVkNode* station = view->getBaseNode()->getViewpoints(ViewpointSet::Scan).front();
    auto* node = dynamic_cast<ImageNode*>(station->getChildNode(0));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->getImageInterface(), nullptr);
    CadPlugIn plugIn;
    ASSERT_TRUE(plugIn.connected);

    plugIn.sendNow(plugIn.command, "getVersion\n");
    node->loadImage(false, {});

    ASSERT_NE(node->getImageInterface(), nullptr) << "the scan loaded";
    EXPECT_EQ(waitingCadLineCount(), 1u) << "the line came during the loading";
    EXPECT_EQ(plugIn.render.bytesAvailable(), 0);
    ASSERT_TRUE(orvtest::waitFor([&] { return plugIn.render.bytesAvailable() >= versionReply().size(); }));
    EXPECT_EQ(plugIn.render.readAll().toHex(), versionReply().toHex());
}

// A CAD program's "exit" ends the program as File > Exit does, but asks
// nothing about exiting (the CAD program asked for it, and no one there can
// answer a box): a modified model is offered for saving, and the program
// has ended within a second of the answer; Cancel keeps the program and the
// model. Other CAD lines wait while the question is open.
TEST(CadLinkInProgram, ExitEndsTheProgramAsExitDoesWithoutAskingToExit)
{
    struct Case {
        const char* what;
        bool modified;
        QString answer;
        bool ends;
    };
    const Case cases[] = {
        { "unmodified", false, QString(), true },
        { "modified, ignore", true, QStringLiteral("&Ignore"), true },
        { "modified, cancel", true, QStringLiteral("Cancel"), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunningProgram program;
        threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
        ASSERT_NE(view, nullptr);
        CadPlugIn plugIn;
        ASSERT_TRUE(plugIn.connected);
        view->setModified(c.modified);
        program.clearBoxes();
        if (c.modified)
            program.answer("has been modified", c.answer);

        plugIn.sendNow(plugIn.command, "exit\n");
        QElapsedTimer sinceAnswer;
        const bool ended = orvtest::waitFor([&] {
            if (!sinceAnswer.isValid() && (!c.modified || !program.boxes().empty()))
                sinceAnswer.start();
            if (c.ends)
                return orvFnc == nullptr && !mainWindow->isVisible();
            return !program.boxes().empty() && !QApplication::activeModalWidget();
        });
        ASSERT_TRUE(ended) << "the question answered and the program " << (c.ends ? "ended" : "kept");
        if (c.ends)
            EXPECT_LT(sinceAnswer.elapsed(), 1000) << "the program ended within a second of the answer";
        else
            RunningProgram::settle(100); // shows that the program does not end a moment later

        for (const std::string& box : program.boxes())
            EXPECT_EQ(box.find("Are you sure you wish to exit"), std::string::npos) << box;
        EXPECT_EQ(program.boxes().size(), c.modified ? 1u : 0u);
        EXPECT_EQ(orvFnc == nullptr, c.ends);
        if (!c.ends) {
            EXPECT_TRUE(mainWindow->isVisible());
            EXPECT_TRUE(view->isModified());
            // The link goes on answering.
            plugIn.sendNow(plugIn.command, "getVersion\n");
            ASSERT_TRUE(orvtest::waitFor([&] { return plugIn.render.bytesAvailable() >= versionReply().size(); }));
            EXPECT_EQ(plugIn.render.readAll().toHex(), versionReply().toHex());
        }
    }
}

// A CAD program's "exit" that comes while a window of the user's is open
// (a dialog a command opened and waits on) does not take the program down
// under it: whatever opened it goes on with the model still there once it
// is closed, and the program ends after that. Before, the models were
// closed and the program's parts deleted while the dialog waited, and the
// command that opened it went on over what was gone (in the running program
// the end of the event loops also closed the dialog under it).
TEST(CadLinkInProgram, ExitThatComesWhileADialogIsOpenEndsTheProgramOnceItIsClosed)
{
    RunningProgram program;
    threeDrawMulti_c* view = program.openSampleModel(sampleFolder());
    ASSERT_NE(view, nullptr);
    CadPlugIn plugIn;
    ASSERT_TRUE(plugIn.connected);

    bool exitRan = false;
    bool wholeWhileOpen = false;
    bool wholeAtReturn = false;
    bool returned = false;
    // A command of the user's: it opens its dialog and, once it is closed,
    // goes on with the model. While the dialog is up the exit comes.
    QTimer::singleShot(0, mainWindow, [&] {
        QDialog box(mainWindow);
        QTimer::singleShot(0, &box, [&] {
            plugIn.sendNow(plugIn.command, "exit\n");
            exitRan = orvtest::waitFor(
                [&] { return program.log().find("showStatusMessage ==> exit\n") != std::string::npos; });
            RunningProgram::settle(300); // shows that the program is not taken down under the dialog
            wholeWhileOpen = orvFnc != nullptr && mainWindow->isVisible() && box.isVisible();
            box.reject();
        });
        box.exec();
        wholeAtReturn = orvFnc != nullptr && orvFnc->models.count == 1;
        returned = true;
    });
    ASSERT_TRUE(orvtest::waitFor([&] { return returned; }));
    EXPECT_TRUE(exitRan);
    EXPECT_TRUE(wholeWhileOpen) << "the program was taken down under the dialog";
    EXPECT_TRUE(wholeAtReturn) << "the command that opened the dialog went on with the program whole";
    EXPECT_TRUE(orvtest::waitFor([] { return orvFnc == nullptr && !mainWindow->isVisible(); }))
        << "the program ended once the dialog was closed";
}
