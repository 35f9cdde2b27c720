# cmake -DSOURCE=web/page -DOUT=build/web -P web_stamp.cmake
# Copies the page files next to the built game and writes the service worker's list of the build's
# files with a version made of their contents: a new build is a new version, which replaces the
# copy a phone keeps for offline play on its next start with a network.
file(GLOB page RELATIVE "${SOURCE}" "${SOURCE}/*")
list(REMOVE_ITEM page sw.js)
foreach(f ${page})
  configure_file("${SOURCE}/${f}" "${OUT}/${f}" COPYONLY)
endforeach()
set(files ${page} tumbleyard.js tumbleyard.wasm tumbleyard.data)
list(SORT files)
set(hashes "")
set(list "")
foreach(f ${files})
  file(SHA256 "${OUT}/${f}" h)
  string(APPEND hashes "${h}")
  string(APPEND list "  '${f}',\n")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 TY_BUILD_VERSION)
set(TY_BUILD_FILES "${list}")
configure_file("${SOURCE}/sw.js" "${OUT}/sw.js" @ONLY)
