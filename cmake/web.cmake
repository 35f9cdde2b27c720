# The browser build (emcmake, scripts/web): the libraries are the ones web/build-libs.sh built from
# Debian's sources into its cache (TY_WEB_LIBS), under the target names the desktop's packages give.
if(NOT TY_WEB_LIBS OR NOT EXISTS "${TY_WEB_LIBS}/.done")
  message(FATAL_ERROR "TY_WEB_LIBS must name the library cache web/build-libs.sh prints (scripts/web does so)")
endif()
set(_lib "${TY_WEB_LIBS}/lib")
set(_inc "${TY_WEB_LIBS}/include")
function(ty_web_library name)
  cmake_parse_arguments(A "" "" "INCLUDE;LINK" ${ARGN})
  add_library(${name} INTERFACE IMPORTED)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${_inc};${A_INCLUDE}"
                                           INTERFACE_LINK_LIBRARIES "${A_LINK}")
endfunction()

set(BULLET_INCLUDE_DIRS "${_inc}/bullet")
set(BULLET_LIBRARIES "${_lib}/libBulletDynamics.a;${_lib}/libBulletCollision.a;${_lib}/libLinearMath.a")
ty_web_library(SDL2::SDL2 INCLUDE "${_inc}/SDL2" LINK "${_lib}/libSDL2.a")
ty_web_library(OpenAL::OpenAL LINK "-lopenal")  # emscripten's own, on the browser's Web Audio
ty_web_library(fmt::fmt LINK "${_lib}/libfmt.a")
ty_web_library(nlohmann_json::nlohmann_json)
ty_web_library(glm::glm)
ty_web_library(Freetype::Freetype INCLUDE "${_inc}/freetype2" LINK "${_lib}/libfreetype.a;${_lib}/libz.a")
ty_web_library(PkgConfig::SNDFILE LINK
  "${_lib}/libsndfile.a;${_lib}/libvorbisenc.a;${_lib}/libvorbis.a;${_lib}/libFLAC.a;${_lib}/libopus.a;${_lib}/libogg.a")
ty_web_library(SQLite::SQLite3 LINK "${_lib}/libsqlite3.a")
ty_web_library(PNG::PNG LINK "${_lib}/libpng16.a;${_lib}/libz.a")
ty_web_library(JPEG::JPEG LINK "${_lib}/libjpeg.a")
# Replay clips: the animation encoder, and its decoder, which reads a clip back.
ty_web_library(PkgConfig::WEBP LINK "${_lib}/libwebpmux.a;${_lib}/libwebpdemux.a;${_lib}/libwebp.a")
ty_web_library(Threads::Threads)  # the page has no threads
ty_web_library(CURL::libcurl)     # transfers are the browser's fetch

# Exceptions through JavaScript: the engine catches what a component's hook throws and goes on.
# SDL comes from the library cache, not emscripten's built-in SDL 1 (whose headers would come first).
add_compile_options(-fexceptions -sUSE_SDL=0)
# Its standard library has the coroutine types under their older names only (platform/core/sequence.h).
add_compile_options(-Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions -sUSE_SDL=0)
set(TY_CONTENT_DIR "/content")
