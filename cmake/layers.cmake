# The layers of the product folders, lowest first, and the rule between them: a file
# includes only its own layer and those below it, and nothing from the harness or the
# programs on top. Test files (a name with "_test" in it: tests and their support) may
# also include the helpers and peers under testing/, never demo/, fuzz/ or bench/.
# Included by check_layers.cmake (the tree) and check_layers_test.cmake (a small tree of
# faults that the check must find).

# Folder and rank; the longest folder that starts a path gives its layer. The generated
# deployment settings sit below the platform, which links them.
set(QV_LAYERS
  deploy 0
  platform 1
  platform/render 2
  crypto 3
  paycontrol/support 4
  plugin/gate 5
  plugin/protocol 6
  plugin/views 7
  plugin/screens 8
  plugin/entry 9
  paycontrol 10)
# Folders that product files never include.
set(QV_ABOVE_PRODUCT testing demo fuzz bench)
# The product folders whose files are checked.
set(QV_CHECKED_ROOTS deploy platform crypto paycontrol plugin)

# Sets `folder` to the layer folder that `path` (relative to the top of the tree) lies in
# and `rank` to its rank, or both to "" when it lies in none.
function(qv_layer_of path folder rank)
  set(best "")
  set(bestRank "")
  list(LENGTH QV_LAYERS n)
  math(EXPR last "${n} - 2")
  foreach(i RANGE 0 ${last} 2)
    list(GET QV_LAYERS ${i} candidate)
    math(EXPR at "${i} + 1")
    string(LENGTH "${candidate}" len)
    string(LENGTH "${best}" bestLen)
    if(path MATCHES "^${candidate}/" AND len GREATER bestLen)
      set(best "${candidate}")
      list(GET QV_LAYERS ${at} bestRank)
    endif()
  endforeach()
  set(${folder} "${best}" PARENT_SCOPE)
  set(${rank} "${bestRank}" PARENT_SCOPE)
endfunction()

# Sets `out` to one line per fault under `root`: "<file>: includes <path> (<why>)".
function(qv_layer_faults root out)
  set(faults)
  set(globs)
  foreach(top ${QV_CHECKED_ROOTS})
    foreach(ext cpp hpp h c)
      list(APPEND globs "${root}/${top}/*.${ext}")
    endforeach()
  endforeach()
  file(GLOB_RECURSE files RELATIVE "${root}" ${globs})
  list(SORT files)
  foreach(file ${files})
    qv_layer_of("${file}" layer rank)
    if(layer STREQUAL "")
      list(APPEND faults "${file}: lies in no known layer (add its folder to QV_LAYERS)")
      continue()
    endif()
    get_filename_component(name "${file}" NAME)
    set(isTest FALSE)
    if(name MATCHES "_test")
      set(isTest TRUE)
    endif()
    file(STRINGS "${root}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line ${lines})
      if(NOT line MATCHES "include[ \t]*[\"<]([^\">]+)[\">]")
        continue()
      endif()
      set(included "${CMAKE_MATCH_1}")
      string(REGEX REPLACE "/.*" "" head "${included}")
      if(head IN_LIST QV_ABOVE_PRODUCT)
        if(NOT (isTest AND head STREQUAL "testing"))
          list(APPEND faults "${file}: includes ${included} (${head}/ is above the product)")
        endif()
        continue()
      endif()
      if(NOT head IN_LIST QV_CHECKED_ROOTS)
        continue()  # a system or third-party header
      endif()
      qv_layer_of("${included}" target targetRank)
      if(target STREQUAL "")
        list(APPEND faults "${file}: includes ${included} (in no known layer)")
      elseif(targetRank GREATER rank)
        list(APPEND faults "${file}: includes ${included} (${target} is above ${layer})")
      endif()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()
