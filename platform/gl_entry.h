// The game's OpenGL 1.x entry points: each call goes to the Vulkan renderer when it is chosen,
// else to the system OpenGL through one table loaded from the current SDL context.
#pragma once

// Has to stand before the GL headers. It makes glext.h declare prototypes and not just function
// pointer types for names beyond the oldest OpenGL, such as glWindowPos2i and glLockArraysEXT. The
// definitions that gl_entry.cpp generates from the list below are then checked against the
// official signatures, and other files can call these names directly like the older ones.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>
#include <vector>

// Every table name in table order: X(kind, result, gl name, renderer name, parameters, arguments).
// kind RULE follows the routing rule; SPECIAL entry points are written out by hand.
#define KVL_GL_ENTRIES(X)                                                                                      \
  X(RULE, void, glPushAttrib, PushAttrib, (GLbitfield mask), (mask))                                           \
  X(RULE, void, glPopAttrib, PopAttrib, (void), ())                                                            \
  X(RULE, void, glPushClientAttrib, PushClientAttrib, (GLbitfield mask), (mask))                               \
  X(RULE, void, glPopClientAttrib, PopClientAttrib, (void), ())                                                \
  X(RULE, void, glEnable, Enable, (GLenum cap), (cap))                                                         \
  X(RULE, void, glDisable, Disable, (GLenum cap), (cap))                                                       \
  X(RULE, void, glPixelStorei, PixelStorei, (GLenum pname, GLint param), (pname, param))                       \
  X(RULE, void, glRasterPos3f, RasterPos3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))                      \
  X(RULE, void, glWindowPos2i, WindowPos2i, (GLint x, GLint y), (x, y))                                        \
  X(RULE, void, glPixelZoom, PixelZoom, (GLfloat xf, GLfloat yf), (xf, yf))                                    \
  X(RULE, void, glDrawPixels, DrawPixels, (GLsizei w, GLsizei h, GLenum format, GLenum type, const GLvoid* p), \
    (w, h, format, type, p))                                                                                   \
  X(RULE, GLenum, glGetError, GetError, (void), ())                                                            \
  X(RULE, const GLubyte*, glGetString, GetString, (GLenum name), (name))                                       \
  X(RULE, void, glGetIntegerv, GetIntegerv, (GLenum pname, GLint * params), (pname, params))                   \
  X(RULE, void, glClearColor, ClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a))      \
  X(RULE, void, glClear, Clear, (GLbitfield mask), (mask))                                                     \
  X(RULE, void, glDepthMask, DepthMask, (GLboolean flag), (flag))                                              \
  X(RULE, void, glDepthFunc, DepthFunc, (GLenum func), (func))                                                 \
  X(RULE, void, glColorMask, ColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))    \
  X(RULE, void, glEnableClientState, EnableClientState, (GLenum cap), (cap))                                   \
  X(RULE, void, glViewport, Viewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                  \
  X(RULE, void, glMatrixMode, MatrixMode, (GLenum mode), (mode))                                               \
  X(RULE, void, glLoadIdentity, LoadIdentity, (void), ())                                                      \
  X(RULE, void, glPushMatrix, PushMatrix, (void), ())                                                          \
  X(RULE, void, glPopMatrix, PopMatrix, (void), ())                                                            \
  X(RULE, void, glOrtho, Ortho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),      \
    (l, r, b, t, n, f))                                                                                        \
  X(RULE, void, glFrontFace, FrontFace, (GLenum mode), (mode))                                                 \
  X(RULE, void, glShadeModel, ShadeModel, (GLenum mode), (mode))                                               \
  X(RULE, void, glHint, Hint, (GLenum target, GLenum mode), (target, mode))                                    \
  X(RULE, void, glAlphaFunc, AlphaFunc, (GLenum func, GLclampf ref), (func, ref))                              \
  X(RULE, void, glBlendFunc, BlendFunc, (GLenum s, GLenum d), (s, d))                                          \
  X(RULE, void, glFlush, Flush, (void), ())                                                                    \
  X(RULE, void, glFinish, Finish, (void), ())                                                                  \
  X(RULE, void, glGenTextures, GenTextures, (GLsizei n, GLuint * names), (n, names))                           \
  X(RULE, void, glDeleteTextures, DeleteTextures, (GLsizei n, const GLuint* names), (n, names))                \
  X(RULE, void, glBindTexture, BindTexture, (GLenum target, GLuint name), (target, name))                      \
  X(SPECIAL, void, glTexEnvf, TexEnvf, (GLenum target, GLenum pname, GLfloat param), (target, pname, param))   \
  X(RULE, void, glTexEnvi, TexEnvi, (GLenum target, GLenum pname, GLint param), (target, pname, param))        \
  X(RULE, void, glTexParameteri, TexParameteri, (GLenum target, GLenum pname, GLint param),                    \
    (target, pname, param))                                                                                    \
  X(RULE, void, glTexImage2D, TexImage2D,                                                                      \
    (GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLint border, GLenum format,            \
     GLenum type, const GLvoid* p),                                                                            \
    (target, level, internal, w, h, border, format, type, p))                                                  \
  X(RULE, void, glTexSubImage2D, TexSubImage2D,                                                                \
    (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,           \
     const GLvoid* p),                                                                                         \
    (target, level, x, y, w, h, format, type, p))                                                             \
  X(RULE, void, glVertexPointer, VertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* p),    \
    (size, type, stride, p))                                                                                   \
  X(RULE, void, glTexCoordPointer, TexCoordPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* p), \
    (size, type, stride, p))                                                                                   \
  X(RULE, void, glColorPointer, ColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* p),      \
    (size, type, stride, p))                                                                                   \
  X(RULE, void, glLockArraysEXT, LockArrays, (GLint first, GLsizei count), (first, count))                     \
  X(RULE, void, glUnlockArraysEXT, UnlockArrays, (void), ())                                                   \
  X(RULE, void, glDrawElements, DrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices), \
    (mode, count, type, indices))                                                                              \
  X(SPECIAL, void, glDrawBuffer, DrawBuffer, (GLenum mode), (mode))                                            \
  X(SPECIAL, void, glReadBuffer, ReadBuffer, (GLenum mode), (mode))                                            \
  X(RULE, void, glReadPixels, ReadPixels,                                                                      \
    (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, GLvoid* p), (x, y, w, h, format, type, p)) \
  X(RULE, void, glBegin, Begin, (GLenum mode), (mode))                                                         \
  X(RULE, void, glEnd, End, (void), ())                                                                        \
  X(SPECIAL, void, glColor4ubv, Color4ubv, (const GLubyte* v), (v))                                            \
  X(RULE, void, glColor4f, Color4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                \
  X(SPECIAL, void, glColor4dv, Color4dv, (const GLdouble* v), (v))                                             \
  X(RULE, void, glTexCoord2f, TexCoord2f, (GLfloat s, GLfloat t), (s, t))                                      \
  X(SPECIAL, void, glVertex2f, Vertex2f, (GLfloat x, GLfloat y), (x, y))                                       \
  X(RULE, void, glVertex4f, Vertex4f, (GLfloat x, GLfloat y, GLfloat z, GLfloat w), (x, y, z, w))              \
  X(SPECIAL, void, glVertex2d, Vertex2d, (GLdouble x, GLdouble y), (x, y))                                     \
  X(SPECIAL, void, glDeleteLists, DeleteLists, (GLuint list, GLsizei range), (list, range))

namespace kvl::gfx {

// Fills the entry table from a lookup of GL names; a name the lookup lacks stays null.
void FillGLEntries(void* (*lookup)(const char* name));
// Called each time an SDL OpenGL context has just been made current.
void OnGLContextMade();

// The 2 x 2 halving of an RGBA picture for mipmap chains; sides of 1 stay 1.
std::vector<uint8_t> HalfSizeRGBA(const uint8_t* picture, int width, int height, int& newWidth, int& newHeight);

}  // namespace kvl::gfx
