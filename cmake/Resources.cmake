# The demo site's bundle in the build tree: the files of Resources/, the small
# interface images drawn by tools/draw-images, and the icon font "icomoon" made
# by tools/draw-images/make_icon_font.py from the Debian package fonts-font-awesome
# (with the menu glyph U+E802 added). Every file is made again when its source
# changes. The app and the tests find it through QV_RESOURCES_DIR.
set(QV_RESOURCES_DIR ${CMAKE_BINARY_DIR}/Resources)
set(QV_ICON_FONT_FILE /usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf
    CACHE FILEPATH "The TrueType font the bundle ships as its icon font icomoon.ttf")
if(NOT EXISTS ${QV_ICON_FONT_FILE})
  message(FATAL_ERROR "Icon font ${QV_ICON_FONT_FILE} not found: run scripts/bootstrap (fonts-font-awesome)")
endif()
# Debian's interpreter, which has the fonttools package that scripts/bootstrap installs.
set(QV_FONT_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python 3 with fontTools that makes icomoon.ttf")

set(qv_resource_outputs)
file(GLOB qv_resource_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/Resources/*)
foreach(source ${qv_resource_files})
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${QV_RESOURCES_DIR}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${QV_RESOURCES_DIR}/${name}
                     DEPENDS ${source}
                     COMMENT "Bundle: ${name}")
  list(APPEND qv_resource_outputs ${QV_RESOURCES_DIR}/${name})
endforeach()

add_custom_command(OUTPUT ${QV_RESOURCES_DIR}/icomoon.ttf
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${QV_RESOURCES_DIR}
                   COMMAND ${QV_FONT_PYTHON} ${CMAKE_SOURCE_DIR}/tools/draw-images/make_icon_font.py
                           ${QV_ICON_FONT_FILE} ${QV_RESOURCES_DIR}/icomoon.ttf
                   DEPENDS ${QV_ICON_FONT_FILE} ${CMAKE_SOURCE_DIR}/tools/draw-images/make_icon_font.py
                   COMMENT "Bundle: icomoon.ttf")
list(APPEND qv_resource_outputs ${QV_RESOURCES_DIR}/icomoon.ttf)

add_executable(qvdrawimages ${CMAKE_SOURCE_DIR}/tools/draw-images/main.cpp)
target_link_libraries(qvdrawimages PRIVATE qvplatform)
set(qv_drawn_images back@2x.png topClose@2x.png cornerClose@2x.png)
list(APPEND qv_drawn_images wechat@2x.png moments@2x.png weibo@2x.png qq@2x.png qzone@2x.png paste@2x.png
     home@2x.png refresh@2x.png share@2x.png setting@2x.png AppIcon60x60@2x.png)
list(APPEND qv_drawn_images avatar@2x.png navbg@2x.png icon76_76@2x.png arrowIcon@2x.png walkthrough0@2x.png
     walkthrough1@2x.png walkthrough2@2x.png)
list(APPEND qv_drawn_images begin_live@2x.png img_none@2x.png living@2x.png 小头像@2x.png live_avatar@2x.png)
list(APPEND qv_drawn_images play-voice-stop@2x.png ic_hartL_o@2x.png
     ic_hartL_pink@2x.png ic_hartL_p@2x.png ic_hartL_y@2x.png ic_hartL_b@2x.png)
list(APPEND qv_drawn_images live_msg_bg@2x.png live_msg_send_bg@2x.png live_msg_type_bg@2x.png live_msg_praise_bg@2x.png)
list(APPEND qv_drawn_images 返回@2x.png 全屏@2x.png)
list(APPEND qv_drawn_images moreNormal@2x.png morePressed@2x.png)
list(APPEND qv_drawn_images ic_close3x@2x.png ic_live_share@2x.png ic_camera3x@2x.png ic_hartS_b@2x.png)
list(APPEND qv_drawn_images 复制@2x.png 微信@2x.png)
list(APPEND qv_drawn_images placeholder@2x.png loadFailed@2x.png qvIcon@2x.png AppIcon29x29@2x.png commNavMenu@2x.png
     commNavSearch@2x.png commNavArrow@2x.png)
list(TRANSFORM qv_drawn_images PREPEND ${QV_RESOURCES_DIR}/)
# Leak reports of the sanitizer build would fail the step for the libraries' caches.
add_custom_command(OUTPUT ${qv_drawn_images}
                   COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:qvdrawimages> ${QV_RESOURCES_DIR}
                   DEPENDS qvdrawimages
                   COMMENT "Bundle: drawing the interface images")
list(APPEND qv_resource_outputs ${qv_drawn_images})

add_custom_target(qvresources ALL DEPENDS ${qv_resource_outputs})
add_dependencies(qvsite qvresources)
target_compile_definitions(qvsite PUBLIC QV_RESOURCES_DIR="${QV_RESOURCES_DIR}")
