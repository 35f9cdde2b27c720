/*
 * Keeps one list of GL functions and expands it twice: here, to declare a null pointer for each
 * function, and in Load, to fill the pointers from the context's loader. A block of macros then
 * sends each plain gl name to its pointer, so calling code looks as if it used a GL library
 * directly. The pointers are shared by the whole program, so one Load serves every file that
 * includes this header. Load has to succeed before the first GL call, for until then a call goes
 * through a null pointer.
 */
#pragma once
// The OpenGL ES 3.0 entry points the renderer calls, fetched from the context once it exists (a
// desktop 3.3 core context has the same ones). Fetching these few ourselves spares every start of
// the game a GL dispatch library and its thousands of symbol relocations.
#include <string>

// Must stand before gl3.h, which reads it: at 0 the header gives the constants, the GL types and
// the PFNGL...PROC pointer types but declares no functions. The names then have no global
// declaration, so a function left out of the list below fails to compile when it is called, rather
// than turning into a link against a GL library.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

// Each row pairs a pointer type with a function name, and X is the macro to apply to the row. A
// new function needs a row here and a #define at the end of this header: with only the row, plain
// calls outside ty::gl do not find it, and with only the #define, they name something undeclared.
// The type must be the one for that very function, since Load's reinterpret_cast accepts a wrong
// one without complaint. Every row is also a requirement: one name the context cannot supply makes
// Load return false.
#define TY_GL_FUNCTIONS(X)                                       \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                     \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                       \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                           \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                 \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)               \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                         \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                 \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)             \
  X(PFNGLBUFFERDATAPROC, glBufferData)                           \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                     \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)   \
  X(PFNGLCLEARPROC, glClear)                                     \
  X(PFNGLCLEARCOLORPROC, glClearColor)                           \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                     \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                     \
  X(PFNGLCREATESHADERPROC, glCreateShader)                       \
  X(PFNGLCULLFACEPROC, glCullFace)                               \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                     \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)           \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                     \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)         \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                       \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                   \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)           \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                             \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                             \
  X(PFNGLDISABLEPROC, glDisable)                                 \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                           \
  X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced)         \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                         \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                       \
  X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced)     \
  X(PFNGLENABLEPROC, glEnable)                                   \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)       \
  X(PFNGLFRONTFACEPROC, glFrontFace)                             \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                           \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                 \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)               \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                         \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                 \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                   \
  X(PFNGLGETERRORPROC, glGetError)                               \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)             \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                       \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)               \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                         \
  X(PFNGLGETSTRINGPROC, glGetString)                             \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)           \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                         \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                         \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                     \
  X(PFNGLREADBUFFERPROC, glReadBuffer)                           \
  X(PFNGLREADPIXELSPROC, glReadPixels)                           \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)         \
  X(PFNGLSCISSORPROC, glScissor)                                 \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                       \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                           \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                     \
  X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                     \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                             \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                             \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                             \
  X(PFNGLUNIFORM3FPROC, glUniform3f)                             \
  X(PFNGLUNIFORM3FVPROC, glUniform3fv)                           \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)               \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                           \
  X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor)         \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)         \
  X(PFNGLVIEWPORTPROC, glViewport)

namespace ty::gl {

// inline gives the program a single copy of each variable, however many files include the header;
// static would give each file its own, and those that Load did not fill would stay null. The row
// for glClear, for example, becomes inline PFNGLCLEARPROC glClear = nullptr;
#define TY_GL_DECLARE(type, name) inline type name = nullptr;
// Has to come before the #defines further down: with glClear already a macro, the expansion would
// try to declare a variable under the qualified name ::ty::gl::glClear, which does not compile.
TY_GL_FUNCTIONS(TY_GL_DECLARE)
#undef TY_GL_DECLARE

// Fetches every entry point through `getProc` (the current context's loader). False, naming the
// first one missing in `missing`, if any is not there.
bool Load(void* (*getProc)(const char*), std::string* missing);

}  // namespace ty::gl

// Calls read as plain GL.
#define glActiveTexture ::ty::gl::glActiveTexture
// Each macro expands to a qualified name that contains its own name, and it ends there, because
// the preprocessor does not expand a macro again inside its own expansion. The leading :: makes
// the name resolve the same from every namespace. Macros know no scope, so they rewrite these
// names in everything after this include: a header that declares the GL functions itself has to be
// included before this one, or its declarations turn into qualified names and fail to compile.
#define glAttachShader ::ty::gl::glAttachShader
#define glBindBuffer ::ty::gl::glBindBuffer
#define glBindFramebuffer ::ty::gl::glBindFramebuffer
#define glBindRenderbuffer ::ty::gl::glBindRenderbuffer
#define glBindTexture ::ty::gl::glBindTexture
#define glBindVertexArray ::ty::gl::glBindVertexArray
#define glBlendFuncSeparate ::ty::gl::glBlendFuncSeparate
#define glBufferData ::ty::gl::glBufferData
#define glBufferSubData ::ty::gl::glBufferSubData
#define glCheckFramebufferStatus ::ty::gl::glCheckFramebufferStatus
#define glClear ::ty::gl::glClear
#define glClearColor ::ty::gl::glClearColor
#define glCompileShader ::ty::gl::glCompileShader
#define glCreateProgram ::ty::gl::glCreateProgram
#define glCreateShader ::ty::gl::glCreateShader
#define glCullFace ::ty::gl::glCullFace
#define glDeleteBuffers ::ty::gl::glDeleteBuffers
#define glDeleteFramebuffers ::ty::gl::glDeleteFramebuffers
#define glDeleteProgram ::ty::gl::glDeleteProgram
#define glDeleteRenderbuffers ::ty::gl::glDeleteRenderbuffers
#define glDeleteShader ::ty::gl::glDeleteShader
#define glDeleteTextures ::ty::gl::glDeleteTextures
#define glDeleteVertexArrays ::ty::gl::glDeleteVertexArrays
#define glDepthFunc ::ty::gl::glDepthFunc
#define glDepthMask ::ty::gl::glDepthMask
#define glDisable ::ty::gl::glDisable
#define glDrawArrays ::ty::gl::glDrawArrays
#define glDrawArraysInstanced ::ty::gl::glDrawArraysInstanced
#define glDrawBuffers ::ty::gl::glDrawBuffers
#define glDrawElements ::ty::gl::glDrawElements
#define glDrawElementsInstanced ::ty::gl::glDrawElementsInstanced
#define glEnable ::ty::gl::glEnable
#define glEnableVertexAttribArray ::ty::gl::glEnableVertexAttribArray
#define glFramebufferRenderbuffer ::ty::gl::glFramebufferRenderbuffer
#define glFramebufferTexture2D ::ty::gl::glFramebufferTexture2D
#define glFrontFace ::ty::gl::glFrontFace
#define glGenBuffers ::ty::gl::glGenBuffers
#define glGenFramebuffers ::ty::gl::glGenFramebuffers
#define glGenRenderbuffers ::ty::gl::glGenRenderbuffers
#define glGenTextures ::ty::gl::glGenTextures
#define glGenVertexArrays ::ty::gl::glGenVertexArrays
#define glGenerateMipmap ::ty::gl::glGenerateMipmap
#define glGetError ::ty::gl::glGetError
#define glGetProgramInfoLog ::ty::gl::glGetProgramInfoLog
#define glGetProgramiv ::ty::gl::glGetProgramiv
#define glGetShaderInfoLog ::ty::gl::glGetShaderInfoLog
#define glGetShaderiv ::ty::gl::glGetShaderiv
#define glGetString ::ty::gl::glGetString
#define glGetUniformLocation ::ty::gl::glGetUniformLocation
#define glLinkProgram ::ty::gl::glLinkProgram
#define glPixelStorei ::ty::gl::glPixelStorei
#define glPolygonOffset ::ty::gl::glPolygonOffset
#define glReadBuffer ::ty::gl::glReadBuffer
#define glReadPixels ::ty::gl::glReadPixels
#define glRenderbufferStorage ::ty::gl::glRenderbufferStorage
#define glScissor ::ty::gl::glScissor
#define glShaderSource ::ty::gl::glShaderSource
#define glTexImage2D ::ty::gl::glTexImage2D
#define glTexParameteri ::ty::gl::glTexParameteri
#define glTexSubImage2D ::ty::gl::glTexSubImage2D
#define glUniform1f ::ty::gl::glUniform1f
#define glUniform1i ::ty::gl::glUniform1i
#define glUniform2f ::ty::gl::glUniform2f
#define glUniform3f ::ty::gl::glUniform3f
#define glUniform3fv ::ty::gl::glUniform3fv
#define glUniformMatrix4fv ::ty::gl::glUniformMatrix4fv
#define glUseProgram ::ty::gl::glUseProgram
#define glVertexAttribDivisor ::ty::gl::glVertexAttribDivisor
#define glVertexAttribPointer ::ty::gl::glVertexAttribPointer
// These macros take no parameters, so a name can also be used without a call, for example to test
// or copy the pointer; a macro with parameters would only catch calls.
#define glViewport ::ty::gl::glViewport
