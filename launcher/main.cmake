# The launcher executable: the entry point, the shell, and the page laid in from its build.

# The page: `npm run build` into this build folder, then a generated table of its files.
set(ZV_FRONTEND_DIR ${PROJECT_SOURCE_DIR}/frontend)
set(page_dist ${CMAKE_CURRENT_BINARY_DIR}/page/dist)
set(page_table ${CMAKE_CURRENT_BINARY_DIR}/page/page_assets.cpp)
file(GLOB_RECURSE page_sources CONFIGURE_DEPENDS
     ${ZV_FRONTEND_DIR}/src/* ${ZV_FRONTEND_DIR}/public/*)
add_custom_command(
  OUTPUT ${page_table}
  COMMAND ${CMAKE_COMMAND} -DFRONTEND_DIR=${ZV_FRONTEND_DIR} -DDIST_DIR=${page_dist}
          -DOUTPUT=${page_table} -P ${CMAKE_CURRENT_LIST_DIR}/embed_page.cmake
  DEPENDS ${page_sources} ${ZV_FRONTEND_DIR}/index.html ${ZV_FRONTEND_DIR}/package.json
          ${ZV_FRONTEND_DIR}/package-lock.json ${ZV_FRONTEND_DIR}/vite.config.ts
          ${ZV_FRONTEND_DIR}/tsconfig.json ${CMAKE_CURRENT_LIST_DIR}/embed_page.cmake
  COMMENT "Building the page and laying it into the launcher"
  VERBATIM)
zv_library(zv_page SOURCES ${page_table} DEPS zv_shell_rules)

add_executable(zv-launcher main.cpp)
target_link_libraries(zv-launcher PRIVATE zv_app zv_shell zv_page zv_deeplink zv_scheme_registration
                                          zv_config)

if(WIN32)
  # A window program (no console) with the icon, manifest and version record; the WebView2
  # loader is copied beside it.
  target_sources(zv-launcher PRIVATE $<TARGET_OBJECTS:zv_launcher_identity>)
  target_link_options(zv-launcher PRIVATE -mwindows)
  add_custom_command(TARGET zv-launcher POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZV_WEBVIEW2_LOADER}
            $<TARGET_FILE_DIR:zv-launcher>/WebView2Loader.dll)
endif()
