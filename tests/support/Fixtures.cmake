# The loopback fixtures as libraries of their own, without the test framework, so
# that the demo platform runs them as well as the tests. Two of them: the platform's
# fixtures (servers, certificate authority, proxy, media and messaging servers, a
# loopback platform for any host names), which include no app header, and the app's
# fake platform on top of them (support/app: the app's host names and its APIs).
find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
find_library(HTTPLIB_LIBRARY cpp-httplib)
file(GLOB qv_platform_fixture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER qv_platform_fixture_sources EXCLUDE REGEX ".*/UiTest\\.cpp$")
add_library(qvplatformfixtures STATIC ${qv_platform_fixture_sources})
target_include_directories(qvplatformfixtures PUBLIC ${CMAKE_CURRENT_LIST_DIR}/.. ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(qvplatformfixtures PUBLIC qvplatform OpenSSL::SSL OpenSSL::Crypto PkgConfig::STROPHE)
target_compile_definitions(qvplatformfixtures PUBLIC CPPHTTPLIB_OPENSSL_SUPPORT)
if(QV_SANITIZE)
  target_compile_definitions(qvplatformfixtures PUBLIC QV_SANITIZE_BUILD)
endif()
if(HTTPLIB_LIBRARY)
  target_link_libraries(qvplatformfixtures PUBLIC ${HTTPLIB_LIBRARY})
endif()

file(GLOB qv_app_fixture_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/app/*.cpp)
add_library(qvappfixtures STATIC ${qv_app_fixture_sources})
target_link_libraries(qvappfixtures PUBLIC qvplatformfixtures qvsite)

# The few files that find fixtures in the source tree are told where it is, so that
# no other file's object depends on the folder the tree was checked out in.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/WebFixture.cpp ${CMAKE_CURRENT_LIST_DIR}/S3Server.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/Http2Server.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/app/FakeSitePages.cpp ${CMAKE_CURRENT_LIST_DIR}/app/DemoSite.cpp
                            PROPERTIES COMPILE_DEFINITIONS QV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
