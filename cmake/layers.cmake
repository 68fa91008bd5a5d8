# The layers of the source tree, lowest first. A folder includes and links
# only folders of lower layers, or folders of its own layer without a cycle.
# testing/, tools/ and bench/ stand beside the unit and are not layered.
#
# Used by cmake/vondrel.cmake (the libraries' declared dependencies, checked
# at configure time) and by cmake/check_includes.cmake (every #include of
# every source file, run as a test).
set(VONDREL_LAYERS
  "kernel"
  "util"
  "store slp"
  "platform"
  "gmsg graphics render3d chart_sdk lake_chart image_codecs"
  "ui"
  "system sonar nav chart nmea network accessories media radar trolling terrain3d gauges pilot_book"
  "app")

# The sub-layers of a folder, lowest first, in VONDREL_SUBLAYERS_<folder>:
# a file of one sub-folder includes headers of its own sub-folder and of
# lower ones only, and sub-folders of one row do not include each other in
# a cycle. Sub-folders not listed (tests/, fuzz/) and files directly in the
# folder are not layered. VONDREL_SUBLAYERED lists the folders that have
# sub-layers.
#   nav: data (records, tables, files, groups, sharing, and the geometry
#   and icons they use) < core (the task, updates, routes, tracks, alarms,
#   menus, card exchange, painters) < manager (the group manager).
#   sonar: dsp (signal code, the transducer database's properties, the
#   coprocessor protocol, the simulator) < ping (the ping, playback and network tasks) < process (the
#   processing task) < history (the history task: windows, column stores,
#   cursor, keys) < screens (the draw callbacks, views, menus, icons,
#   dialogs, the transducer event tables and walkers) and review (the capture review view). A sub-layer calls the
#   ones above it only through its table of upward calls, filled in
#   sonar/sonar_upcalls.cpp.
set(VONDREL_SUBLAYERED "nav" "sonar")
set(VONDREL_SUBLAYERS_nav
  "data"
  "core"
  "manager")
set(VONDREL_SUBLAYERS_sonar
  "dsp"
  "ping"
  "process"
  "history"
  "screens review")

# vondrel_level_of(ROWS NAME OUT): the row number of NAME in the list of
# rows named ROWS (each row a space-separated set of names), or -1.
function(vondrel_level_of rows name out)
  set(level 0)
  foreach(row IN LISTS ${rows})
    string(REPLACE " " ";" members "${row}")
    if(name IN_LIST members)
      set(${out} ${level} PARENT_SCOPE)
      return()
    endif()
    math(EXPR level "${level} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# vondrel_layer_of(FOLDER OUT): the folder's layer number, or -1 when it is
# not layered.
function(vondrel_layer_of folder out)
  vondrel_level_of(VONDREL_LAYERS ${folder} level)
  set(${out} ${level} PARENT_SCOPE)
endfunction()

# vondrel_layer_violations(EDGES OUT): EDGES is a list of "from>to" folder
# pairs; OUT gets one message per pair that goes up a layer, and one per
# cycle among folders of one layer.
function(vondrel_layer_violations edges out)
  vondrel_order_violations(VONDREL_LAYERS "" "${edges}" messages)
  set(${out} "${messages}" PARENT_SCOPE)
endfunction()

# vondrel_order_violations(ROWS PREFIX EDGES OUT): as above for any list of
# rows; PREFIX (such as "nav/") is put before each name in the messages.
function(vondrel_order_violations rows prefix edges out)
  set(messages "")
  set(same "")
  foreach(edge IN LISTS edges)
    string(REPLACE ">" ";" pair "${edge}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    if(from STREQUAL to)
      continue()
    endif()
    vondrel_level_of(${rows} ${from} lf)
    vondrel_level_of(${rows} ${to} lt)
    if(lf LESS 0 OR lt LESS 0)
      continue()
    endif()
    if(lt GREATER lf)
      list(APPEND messages "${prefix}${from} (layer ${lf}) uses ${prefix}${to} (layer ${lt}), a higher layer")
    elseif(lt EQUAL lf)
      list(APPEND same "${from}>${to}")
    endif()
  endforeach()
  # A cycle among folders of one layer: some folder reaches itself.
  list(REMOVE_DUPLICATES same)
  foreach(edge IN LISTS same)
    string(REPLACE ">" ";" pair "${edge}")
    list(GET pair 0 start)
    list(GET pair 1 next)
    set(seen "")
    set(frontier ${next})
    while(frontier)
      list(POP_FRONT frontier node)
      if(node STREQUAL start)
        list(APPEND messages "${prefix}${start} and ${prefix}${next} of one layer use each other (a cycle)")
        break()
      endif()
      if(node IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${node})
      foreach(e IN LISTS same)
        if(e MATCHES "^${node}>(.*)$")
          list(APPEND frontier ${CMAKE_MATCH_1})
        endif()
      endforeach()
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES messages)
  set(${out} "${messages}" PARENT_SCOPE)
endfunction()

# vondrel_check_include_layers(): the build runs the include check
# (cmake/check_includes.cmake) as part of the default target, again after
# any layered source file, the layers or the check changes, and fails on a
# violation as the test app_layers does.
function(vondrel_check_include_layers)
  set(sources "")
  foreach(row IN LISTS VONDREL_LAYERS)
    string(REPLACE " " ";" members "${row}")
    foreach(folder IN LISTS members)
      file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
           ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.c)
      list(APPEND sources ${folder_sources})
    endforeach()
  endforeach()
  set(stamp ${CMAKE_BINARY_DIR}/vondrel_layers.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/cmake/layers.cmake ${CMAKE_SOURCE_DIR}/cmake/check_includes.cmake
    COMMENT "Checking that every include goes down the layers"
    VERBATIM)
  add_custom_target(vondrel_layers ALL DEPENDS ${stamp})
endfunction()
