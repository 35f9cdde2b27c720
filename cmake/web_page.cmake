# The page of the browser build: the game's script, its wasm and the packed content, beside the
# page files of web/page/ and a service worker stamped with this build's files (TY_WEB_OUT).
if(NOT TY_WEB_OUT)
  set(TY_WEB_OUT "${CMAKE_BINARY_DIR}/page")
endif()
file(GLOB_RECURSE TY_CONTENT_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/content/*")
file(GLOB TY_PAGE_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/web/page/*")
set(TY_WEB_LIBRARY "${CMAKE_SOURCE_DIR}/web/library.js")
set_target_properties(tumbleyard PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY "${TY_WEB_OUT}" SUFFIX ".js"
  LINK_DEPENDS "${TY_WEB_LIBRARY};${TY_CONTENT_FILES}")
target_link_options(tumbleyard PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sEXIT_RUNTIME=0 -sENVIRONMENT=web -sFORCE_FILESYSTEM=1 -lidbfs.js
  "SHELL:--js-library ${TY_WEB_LIBRARY}"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/content@/content"
  "SHELL:--exclude-file ${CMAKE_SOURCE_DIR}/content/README.md")
add_custom_command(OUTPUT "${TY_WEB_OUT}/sw.js"
  COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/web/page -DOUT=${TY_WEB_OUT}
          -P ${CMAKE_SOURCE_DIR}/cmake/web_stamp.cmake
  DEPENDS tumbleyard ${TY_PAGE_FILES} ${CMAKE_SOURCE_DIR}/cmake/web_stamp.cmake
  VERBATIM)
add_custom_target(web_page ALL DEPENDS "${TY_WEB_OUT}/sw.js")
