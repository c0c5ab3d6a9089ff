# The C libraries of the Windows build (libbz2, libdivsufsort, ICU's common library, OpenSSL's
# libcrypto, libcurl over Schannel; cpp-httplib for the tests): built from Debian's source packages by scripts/setup
# (scripts/mingw-deps) into a cache outside the checkout, one folder per package and version.
# Each folder is made a find root, so the usual find_package and pkg-config calls find them.
if(DEFINED ENV{ZV_MINGW_DEPS})
  set(default_cache $ENV{ZV_MINGW_DEPS})
elseif(DEFINED ENV{XDG_CACHE_HOME})
  set(default_cache $ENV{XDG_CACHE_HOME}/zv-launcher/mingw)
else()
  set(default_cache $ENV{HOME}/.cache/zv-launcher/mingw)
endif()
set(ZV_MINGW_DEPS ${default_cache} CACHE PATH
    "Folder that scripts/mingw-deps builds the Windows build's libraries into")

set(packages bzip2 libdivsufsort icu openssl curl)
if(ZV_BUILD_TESTS)
  # The tests' HTTP(S) servers.
  list(APPEND packages cpp-httplib)
endif()
set(missing)
set(pkg_config_dirs)
foreach(package ${packages})
  # Finished builds only; of several versions, the newest.
  file(GLOB stamps ${ZV_MINGW_DEPS}/${package}-*/.done)
  if(NOT stamps)
    list(APPEND missing ${package})
    continue()
  endif()
  list(SORT stamps COMPARE NATURAL ORDER DESCENDING)
  list(GET stamps 0 stamp)
  get_filename_component(prefix ${stamp} DIRECTORY)
  list(APPEND CMAKE_FIND_ROOT_PATH ${prefix})
  list(APPEND pkg_config_dirs ${prefix}/lib/pkgconfig)
endforeach()
if(missing)
  list(JOIN missing ", " missing)
  message(FATAL_ERROR
    "The Windows build links libraries built for MinGW-w64 from Debian's source packages; "
    "not built yet in ${ZV_MINGW_DEPS}: ${missing}. Run scripts/setup (it calls "
    "scripts/mingw-deps), then configure again.")
endif()

# Only the Windows libraries' pkg-config files, never the build machine's.
list(JOIN pkg_config_dirs ":" pkg_config_dirs)
set(ENV{PKG_CONFIG_LIBDIR} ${pkg_config_dirs})
set(ENV{PKG_CONFIG_PATH} "")
set(OPENSSL_USE_STATIC_LIBS TRUE)

# The window's WebView2 SDK, restored by scripts/mingw-deps with the NuGet client into the same
# cache: its header, and the loader DLL that ships beside the executable (loaded at run time, so
# a machine without it gets the runtime question rather than a loader error).
if(ZV_BUILD_GUI)
  file(GLOB webview2_headers
       ${ZV_MINGW_DEPS}/nuget/microsoft.web.webview2/*/build/native/include/WebView2.h)
  if(NOT webview2_headers)
    message(FATAL_ERROR "The Windows window needs the WebView2 SDK in ${ZV_MINGW_DEPS}/nuget; "
                        "run scripts/setup (it calls scripts/mingw-deps), then configure again.")
  endif()
  list(SORT webview2_headers COMPARE NATURAL ORDER DESCENDING)
  list(GET webview2_headers 0 webview2_header)
  get_filename_component(webview2_include ${webview2_header} DIRECTORY)
  get_filename_component(webview2_native ${webview2_include} DIRECTORY)
  set(ZV_WEBVIEW2_LOADER ${webview2_native}/x64/WebView2Loader.dll)
  add_library(zv_webview2_sdk INTERFACE IMPORTED)
  target_include_directories(zv_webview2_sdk SYSTEM INTERFACE
    ${webview2_include} ${PROJECT_SOURCE_DIR}/launcher/shell/win32/shims)
endif()
