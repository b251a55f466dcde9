# The layers of the tree: every folder and the folders its files may include besides
# their own. This is the one list of them; DESIGN.md and README.md point here.
# A file lies in the longest folder of the list that starts its path (platform/render/x.cpp
# lies in platform/render, not in platform), and includes only from its own folder and
# those its line names: a folder that no line names, like platform/render for any folder
# but the demo window, is a side leaf. Test files (a name with "_test" in it: tests and
# their support) may also include the test support folders below.
# Included by check_layers.cmake (the tree) and check_layers_test.cmake (a small tree of
# faults that the check must find).

# The product, lowest first. The generated deployment settings reach the kit through the
# platform's profile; only the cryptography reads its built-in key from them directly.
set(qv_kit "platform crypto paycontrol/support plugin/gate plugin/protocol plugin/views plugin/screens plugin/entry paycontrol")
set(QV_LAYERS
  "deploy:"
  "platform: deploy"
  "platform/render: platform"
  "crypto: deploy platform"
  "paycontrol/support: platform crypto"
  "plugin/gate: platform crypto"
  "plugin/protocol: platform crypto"
  "plugin/views: platform crypto plugin/protocol"
  "plugin/screens: platform crypto plugin/protocol plugin/views"
  "plugin/entry: platform crypto plugin/gate plugin/protocol plugin/views plugin/screens"
  "paycontrol: platform crypto paycontrol/support plugin/gate plugin/protocol"
  "demo: ${qv_kit}"
  "demo/window: platform platform/render demo"
  # Test helpers inside the platform, for tests alone.
  "platform/ui/testing: platform"
  "platform/render/testing: platform platform/render"
  # The harness: sandbox peers, the payer, the roads; the fuzz targets; the benchmarks.
  "testing: deploy ${qv_kit} platform/render demo demo/window platform/ui/testing platform/render/testing"
  "fuzz: ${qv_kit} platform/ui/testing testing"
  "bench: ${qv_kit} platform/ui/testing testing")
# What test files may include besides their folder's line: the harness's helpers and
# peers, the UI test helpers, and the renderer with its helpers that keep pictures.
set(QV_TEST_SUPPORT testing platform/ui/testing platform/render platform/render/testing)

# Sets `folder` to the folder of QV_LAYERS that `path` (relative to the top of the tree)
# lies in and `allowed` to the folders it may include, or `folder` to "" when it lies in
# none.
function(qv_layer_of path folder allowed)
  set(best "")
  set(bestAllowed "")
  foreach(entry ${QV_LAYERS})
    string(REGEX MATCH "^([^:]+):(.*)$" unused "${entry}")
    set(candidate "${CMAKE_MATCH_1}")
    separate_arguments(names UNIX_COMMAND "${CMAKE_MATCH_2}")
    string(LENGTH "${candidate}" len)
    string(LENGTH "${best}" bestLen)
    if(path MATCHES "^${candidate}/" AND len GREATER bestLen)
      set(best "${candidate}")
      set(bestAllowed "${names}")
    endif()
  endforeach()
  set(${folder} "${best}" PARENT_SCOPE)
  set(${allowed} "${bestAllowed}" PARENT_SCOPE)
endfunction()

# Sets `out` to the top folders of the layers (deploy, platform, plugin, ...).
function(qv_layer_tops out)
  set(tops)
  foreach(entry ${QV_LAYERS})
    string(REGEX REPLACE "[/:].*" "" top "${entry}")
    list(APPEND tops "${top}")
  endforeach()
  list(REMOVE_DUPLICATES tops)
  set(${out} "${tops}" PARENT_SCOPE)
endfunction()

# Sets `out` to the paths that the file `path` includes ("..." and <...>), in order.
function(qv_included_paths path out)
  set(paths)
  file(STRINGS "${path}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${lines})
    if(line MATCHES "include[ \t]*[\"<]([^\">]+)[\">]")
      list(APPEND paths "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()

# Sets `out` to one line per fault under `root`: "<file>: includes <path> (<why>)". Every
# folder of the tree is checked but hidden ones and build folders (those holding a
# CMakeCache.txt); a source file in a folder of no layer is a fault too.
function(qv_layer_faults root out)
  qv_layer_tops(tops)
  set(faults)
  set(globs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  foreach(top ${children})
    if(NOT IS_DIRECTORY "${root}/${top}" OR top MATCHES "^\\." OR EXISTS "${root}/${top}/CMakeCache.txt")
      continue()
    endif()
    foreach(ext cpp hpp h c)
      list(APPEND globs "${root}/${top}/*.${ext}")
    endforeach()
  endforeach()
  set(files)
  if(globs)
    file(GLOB_RECURSE files RELATIVE "${root}" ${globs})
  endif()
  list(SORT files)
  foreach(file ${files})
    qv_layer_of("${file}" layer allowed)
    if(layer STREQUAL "")
      list(APPEND faults "${file}: lies in no known layer (add its folder to QV_LAYERS)")
      continue()
    endif()
    get_filename_component(name "${file}" NAME)
    if(name MATCHES "_test")
      list(APPEND allowed ${QV_TEST_SUPPORT})
    endif()
    qv_included_paths("${root}/${file}" includes)
    foreach(included ${includes})
      string(REGEX REPLACE "/.*" "" head "${included}")
      if(NOT head IN_LIST tops)
        continue()  # a system or third-party header
      endif()
      qv_layer_of("${included}" target unused)
      if(target STREQUAL "")
        list(APPEND faults "${file}: includes ${included} (in no known layer)")
      elseif(NOT target STREQUAL layer AND NOT target IN_LIST allowed)
        list(APPEND faults "${file}: includes ${included} (${layer} may not include ${target})")
      endif()
    endforeach()
  endforeach()
  set(${out} "${faults}" PARENT_SCOPE)
endfunction()
