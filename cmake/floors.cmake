# The floors of the program. Each floor is one static library made of one or more folders of
# src/ and sees only the floors it names below it: its include tree holds links to its own
# folders' headers, and the floors below bring theirs, so an include that goes up does not
# compile. A floor whose folders hold no source yet is an interface library.

# evoka_floor(NAME FOLDERS folder... [EXCLUDE file...] [DEPS target...])
function(evoka_floor name)
  cmake_parse_arguments(F "" "" "FOLDERS;EXCLUDE;DEPS" ${ARGN})
  set(tree ${CMAKE_BINARY_DIR}/floors/${name})
  file(REMOVE_RECURSE ${tree})
  set(sources "")
  foreach(folder ${F_FOLDERS})
    file(GLOB entries CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*)
    file(MAKE_DIRECTORY ${tree}/${folder})
    foreach(entry ${entries})
      get_filename_component(file_name ${entry} NAME)
      if(IS_DIRECTORY ${entry} OR file_name IN_LIST F_EXCLUDE)
        continue()
      elseif(file_name MATCHES "\\.cpp$")
        list(APPEND sources ${entry})
      elseif(file_name MATCHES "\\.h$")
        file(CREATE_LINK ${entry} ${tree}/${folder}/${file_name} SYMBOLIC)
      endif()
    endforeach()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${tree})
    target_link_libraries(${name} PUBLIC ${F_DEPS})
    evoka_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${tree})
    target_link_libraries(${name} INTERFACE ${F_DEPS})
  endif()
endfunction()

# From the ground up; floors on one line of the list in design.md stand side by side and do not
# see each other.
evoka_floor(evoka_base FOLDERS base)
evoka_floor(evoka_platform FOLDERS platform DEPS evoka_base ${EVOKA_LIBS})
evoka_floor(evoka_tolk FOLDERS tolk tolk/backends DEPS evoka_platform)
evoka_floor(evoka_sim FOLDERS sim DEPS evoka_platform)
evoka_floor(evoka_datafiles FOLDERS datafiles DEPS evoka_platform)
evoka_floor(evoka_numeric FOLDERS numeric DEPS evoka_base)
evoka_floor(evoka_dsp FOLDERS dsp DEPS evoka_tolk evoka_datafiles evoka_numeric)
evoka_floor(evoka_ui FOLDERS ui DEPS evoka_dsp)
evoka_floor(evoka_stimulus FOLDERS stimulus DEPS evoka_ui)
evoka_floor(evoka_acquisition FOLDERS acquisition DEPS evoka_stimulus)
evoka_floor(evoka_review FOLDERS review DEPS evoka_acquisition)
evoka_floor(evoka_entry FOLDERS entry DEPS evoka_acquisition)
evoka_floor(evoka_menus FOLDERS ui/menus DEPS evoka_review evoka_entry)
evoka_floor(evoka_app FOLDERS app EXCLUDE main.cpp DEPS evoka_menus evoka_sim)

# Everything at once, for the program, the tools, the tests, the fuzzers and the benchmarks,
# which may include any header.
add_library(evoka_core INTERFACE)
target_include_directories(evoka_core INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(evoka_core INTERFACE evoka_app)
