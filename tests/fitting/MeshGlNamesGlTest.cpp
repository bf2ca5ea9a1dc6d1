// A mesh's display lists and buffers given back to the share group they were
// made in, whatever context is current when the mesh goes (none, as when a
// model is closed from a menu; one of another group; one of the same), and
// only forgotten when that group is gone.

#include "fitting/Mesh.h"
#include "fitting/MeshFixtures.h"
#include "fitting/MeshShadedArrays.h"

#include <gtest/gtest.h>

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace meshtest;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

namespace meshglnames {

// A compatibility context on its own off-screen surface, sharing with share
// when given.
struct Gl {
    explicit Gl(QOpenGLContext* share = nullptr)
    {
        QSurfaceFormat format;
        format.setVersion(2, 1);
        format.setProfile(QSurfaceFormat::CompatibilityProfile);
        context.setFormat(format);
        if (share)
            context.setShareContext(share);
        created = context.create();
        surface.setFormat(context.format());
        surface.create();
    }
    bool makeCurrent() { return created && context.makeCurrent(&surface); }

    QOpenGLContext context;
    QOffscreenSurface surface;
    bool created = false;
};

// The names a drawn mesh holds.
struct Names {
    std::vector<GLuint> lists;
    std::vector<GLuint> buffers;
};

Names namesOf(const Mesh& m)
{
    Names n;
    for (int list : {m.shadedList, m.shadedOutlineModeList, m.outlineList, m.idList})
        if (list != -1)
            n.lists.push_back(GLuint(list));
    if (m.shadedArrays)
        for (GLuint buffer : {m.shadedArrays->buffer, m.shadedArrays->indexBuffer})
            if (buffer)
                n.buffers.push_back(buffer);
    return n;
}

// How many of the names still name lists or buffers in the current context.
int namesLeft(const Names& n)
{
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    int left = 0;
    for (GLuint list : n.lists)
        left += glIsList(list) == GL_TRUE;
    for (GLuint buffer : n.buffers)
        left += gl->glIsBuffer(buffer) == GL_TRUE;
    return left;
}

class MeshGlNames : public ::testing::Test
{
protected:
    // The sphere drawn in the current context: shaded from its buffers,
    // outlines and identifier colours from lists.
    std::unique_ptr<Mesh> drawnSphere()
    {
        const std::string path = dir.filePath("sphere.smf").toStdString();
        writeText(path, toSmf(sphere(3)));
        auto m = std::make_unique<Mesh>(path);
        EXPECT_TRUE(m->loadOk);
        m->prepareShadedArrays();
        m->drawList(0);
        m->draw(0);
        m->draw(1);
        glFinish();
        return m;
    }

    QTemporaryDir dir;
};

} // namespace meshglnames

using namespace meshglnames;

TEST_F(MeshGlNames, GivenBackInTheGroupTheyWereMadeInWhateverIsCurrent)
{
    enum Current { Nothing, AnotherGroup, TheSameGroup };
    for (const Current current : {Nothing, AnotherGroup, TheSameGroup}) {
        SCOPED_TRACE(current);
        Gl owner;
        ASSERT_TRUE(owner.makeCurrent());
        // A context of the owner's group that outlives the mesh tells what is
        // left there.
        Gl witness(&owner.context);
        ASSERT_TRUE(witness.created);
        ASSERT_TRUE(witness.context.shareGroup() == owner.context.shareGroup());
        std::unique_ptr<Mesh> m = drawnSphere();
        const Names names = namesOf(*m);
        ASSERT_EQ(names.lists.size(), 2u);
        ASSERT_NE(m->shadedArrays, nullptr);
        ASSERT_TRUE(m->shadedArrays->usable);
        ASSERT_EQ(names.buffers.size(), 2u);
        owner.context.doneCurrent();

        // Another group holds lists and buffers of the same numbers: they
        // are its own and stay.
        Gl other;
        std::vector<GLuint> othersBuffers(names.buffers.size() + 2);
        GLuint othersLists = 0;
        if (current == AnotherGroup) {
            ASSERT_TRUE(other.makeCurrent());
            ASSERT_FALSE(other.context.shareGroup() == owner.context.shareGroup());
            QOpenGLFunctions* gl = other.context.functions();
            gl->glGenBuffers(GLsizei(othersBuffers.size()), othersBuffers.data());
            for (GLuint b : othersBuffers) {
                gl->glBindBuffer(GL_ARRAY_BUFFER, b);
                gl->glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
            }
            gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
            othersLists = glGenLists(8);
            for (GLuint l = othersLists; l < othersLists + 8; ++l) {
                glNewList(l, GL_COMPILE);
                glEndList();
            }
        } else if (current == TheSameGroup) {
            ASSERT_TRUE(witness.makeCurrent());
        }
        QOpenGLContext* const before = QOpenGLContext::currentContext();

        m.reset();

        EXPECT_EQ(QOpenGLContext::currentContext(), before) << "what was current is current again";
        if (current == AnotherGroup) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            QOpenGLFunctions* gl = other.context.functions();
            for (GLuint b : othersBuffers)
                EXPECT_TRUE(gl->glIsBuffer(b)) << "another group's buffer " << b;
            for (GLuint l = othersLists; l < othersLists + 8; ++l)
                EXPECT_TRUE(glIsList(l)) << "another group's list " << l;
            other.context.doneCurrent();
        }
        ASSERT_TRUE(witness.makeCurrent());
        EXPECT_EQ(namesLeft(names), 0) << "every list and buffer given back";
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        witness.context.doneCurrent();
    }
}

TEST_F(MeshGlNames, AGroupGoneFirstTookThemAlongAndTheMeshDrawsAnewElsewhere)
{
    // As when the only view of a mesh is closed before its model.
    std::unique_ptr<Mesh> m;
    {
        Gl first;
        ASSERT_TRUE(first.makeCurrent());
        m = drawnSphere();
        ASSERT_NE(m->shadedArrays, nullptr);
        first.context.doneCurrent();
    }
    {
        // Drawn again in a context of a group of its own: made there anew.
        Gl second;
        ASSERT_TRUE(second.makeCurrent());
        m->prepareShadedArrays();
        m->drawList(0);
        m->draw(0);
        const Names names = namesOf(*m);
        ASSERT_EQ(names.buffers.size(), 2u);
        EXPECT_EQ(namesLeft(names), int(names.lists.size() + names.buffers.size()));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        second.context.doneCurrent();
        // Given back there though nothing is current.
        Gl witness(&second.context);
        m->clear();
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
        ASSERT_TRUE(witness.makeCurrent());
        EXPECT_EQ(namesLeft(names), 0);
        witness.context.doneCurrent();
        ASSERT_TRUE(second.makeCurrent());
        m = drawnSphere();
        ASSERT_NE(m->shadedArrays, nullptr);
        second.context.doneCurrent();
    }
    // Its group is gone: the names are only forgotten, nothing is current.
    m.reset();
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

namespace meshglnames {

// The identifier colours of every face in use, drawn into a frame of the
// current context: equal frames draw the same faces in the same places.
std::vector<unsigned char> identifierFrame(Mesh& m)
{
    constexpr int size = 64;
    QOpenGLFramebufferObject frame(size, size);
    frame.bind();
    glViewport(0, 0, size, size);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.5, 1.5, -1.5, 1.5, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotated(30, 1, 1, 0);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    m.draw(1);
    glDisable(GL_DEPTH_TEST);
    glFinish();
    std::vector<unsigned char> rgba(std::size_t(size) * size * 4);
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    frame.release();
    return rgba;
}

} // namespace meshglnames

TEST_F(MeshGlNames, DecimatedTwiceAndDrawnInTurnInTwoGroupsEachShowsTheFacesLeft)
{
    // As two views that share nothing, each drawing the mesh in turn after
    // every decimation.
    const std::string path = dir.filePath("sphere.smf").toStdString();
    writeText(path, toSmf(sphere(3)));
    Gl first, second;
    ASSERT_TRUE(first.created && second.created);
    ASSERT_FALSE(first.context.shareGroup() == second.context.shareGroup());
    Gl firstWitness(&first.context);
    Mesh m(path);
    ASSERT_TRUE(m.loadOk);
    for (const int percent : {10, 15}) {
        SCOPED_TRACE(percent);
        CaptureStdout();
        m.decimate(percent);
        GetCapturedStdout();
        // What the faces left look like, from a mesh decimated alike and
        // drawn in a context of its own.
        Mesh alike(path);
        for (const int p : {10, 15}) {
            CaptureStdout();
            alike.decimate(p);
            GetCapturedStdout();
            if (p == percent)
                break;
        }
        Gl own;
        ASSERT_TRUE(own.makeCurrent());
        const std::vector<unsigned char> expected = identifierFrame(alike);
        ASSERT_NE(std::count(expected.begin(), expected.end(), 0), std::ptrdiff_t(expected.size()));
        alike.clear();
        own.context.doneCurrent();

        for (int turn = 0; turn < 2; ++turn) {
            ASSERT_TRUE(first.makeCurrent());
            EXPECT_EQ(identifierFrame(m), expected) << "first view, turn " << turn;
            const Names inFirst = namesOf(m);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            first.context.doneCurrent();

            ASSERT_TRUE(second.makeCurrent());
            EXPECT_EQ(identifierFrame(m), expected) << "second view, turn " << turn;
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            second.context.doneCurrent();

            // Moving to the second group gave the first one's back there.
            ASSERT_TRUE(firstWitness.makeCurrent());
            EXPECT_EQ(namesLeft(inFirst), 0) << "turn " << turn;
            firstWitness.context.doneCurrent();
        }
    }
    ASSERT_TRUE(second.makeCurrent());
    const Names inSecond = namesOf(m);
    ASSERT_FALSE(inSecond.lists.empty());
    second.context.doneCurrent();
    Gl secondWitness(&second.context);
    m.clear();
    ASSERT_TRUE(secondWitness.makeCurrent());
    EXPECT_EQ(namesLeft(inSecond), 0);
    secondWitness.context.doneCurrent();
}

TEST_F(MeshGlNames, AMeshDroppedOnAWorkerThreadLeavesThatThreadsContextAlone)
{
    // A mesh drawn here and let go on a thread of its own: with nothing
    // current there, and with a context of another group current there.
    for (const bool workerContext : {false, true}) {
        SCOPED_TRACE(workerContext);
        Gl owner;
        ASSERT_TRUE(owner.makeCurrent());
        std::unique_ptr<Mesh> m = drawnSphere();
        ASSERT_FALSE(namesOf(*m).lists.empty());
        owner.context.doneCurrent();

        bool currentKept = false, listsKept = false, noError = false, done = false;
        std::thread worker([&] {
            std::unique_ptr<Gl> own;
            GLuint lists = 0;
            if (workerContext) {
                own = std::make_unique<Gl>();
                if (!own->makeCurrent()) {
                    done = true;
                    return;
                }
                lists = glGenLists(4);
                for (GLuint l = lists; l < lists + 4; ++l) {
                    glNewList(l, GL_COMPILE);
                    glEndList();
                }
            }
            QOpenGLContext* const before = QOpenGLContext::currentContext();
            m.reset();
            currentKept = QOpenGLContext::currentContext() == before;
            listsKept = true;
            noError = true;
            if (workerContext) {
                for (GLuint l = lists; l < lists + 4; ++l)
                    listsKept = listsKept && glIsList(l) == GL_TRUE;
                noError = glGetError() == GL_NO_ERROR;
                own->context.doneCurrent();
            }
            done = true;
        });
        worker.join();
        ASSERT_TRUE(done);
        EXPECT_TRUE(currentKept);
        EXPECT_TRUE(listsKept) << "the worker's own lists stay";
        EXPECT_TRUE(noError);
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    }
}
