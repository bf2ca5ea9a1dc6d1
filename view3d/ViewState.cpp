/*
 * Defines the variables shared by the views and wraps the OpenGL list calls with int arguments.
 */
#include "view3d/ViewState.h"

#include <GL/gl.h>

int flyingMode = FlyingModes::rotation;
int savedFlyingMode = FlyingModes::rotation;
int closeLassoPending = 0;
bool rotateAboutEye = false;

bool cadViewOverride = false;
// Identity matrices leave geometry unchanged until others are stored.
double cadProjectionMatrix[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
double cadModelViewMatrix[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
int cadKeepProjection = 0;
void (*cadObjectsDrawer)() = nullptr;

int lastGlListBase = 0;

int oglGenLists(int range)
{
    // OpenGL returns 0 when no lists could be made, and that 0 also replaces the remembered base.
    lastGlListBase = int(glGenLists(GLsizei(range)));
    return lastGlListBase;
}

void oglNewList(int list, int mode) { glNewList(GLuint(list), GLenum(mode)); }

void oglCallList(int list) { glCallList(GLuint(list)); }

void oglDeleteLists(int list, int range) { glDeleteLists(GLuint(list), GLsizei(range)); }
