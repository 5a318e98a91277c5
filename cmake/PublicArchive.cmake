# cmake -DNM=nm -DOBJCOPY=objcopy -DAR=ar -DWORK=folder -DARCHIVE=libbrantwell.a
#       -DKEEP=name,name... -DPREFIX=__brantwell_ -DDECORATION=_|"" -P PublicArchive.cmake -- object...
# Makes the archive of the objects, one member each (named after its
# source), so that a program links only the members its calls reach. Every
# name the objects define that is not in KEEP is renamed to one beginning
# with PREFIX, a name reserved to the implementation in C and C++, in every
# member alike: references between members follow the names, and a program
# may define any name the player uses inside without a clash. A name defined
# in one member alone and used by no other becomes local to it. The sections
# of inline functions and templates (ELF groups, PE COMDAT sections) stay as
# they are; their keys are the renamed symbols, so that copies in several
# members still fold into one, and never into a program's own.
# DECORATION is the character the target puts before C names (an underscore
# on 32-bit Windows); the prefix goes after it.
cmake_minimum_required(VERSION 3.20)  # today's policies in script mode
set(objects "")
set(after_dashes OFF)
foreach(n RANGE 1 ${CMAKE_ARGC})
  if(after_dashes AND DEFINED CMAKE_ARGV${n})
    list(APPEND objects "${CMAKE_ARGV${n}}")
  elseif("${CMAKE_ARGV${n}}" STREQUAL "--")
    set(after_dashes ON)
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed)
    message(FATAL_ERROR "${ARGN}: ${out}")
  endif()
endfunction()

# The archive's name for an object: its source's name, e.g. engine_open.o.
function(member_name object result)
  get_filename_component(name "${object}" NAME)
  string(REGEX REPLACE "\\.(c|cc|cpp|cxx)\\.(o|obj)$" "" name "${name}")
  set(${result} "${name}.o" PARENT_SCOPE)
endfunction()

# The new name of a renamed one.
function(reserved_name name result)
  set(bare "${name}")
  if(NOT DECORATION STREQUAL "" AND name MATCHES "^${DECORATION}")
    string(LENGTH "${DECORATION}" length)
    string(SUBSTRING "${name}" ${length} -1 bare)
  endif()
  set(${result} "${DECORATION}${PREFIX}${bare}" PARENT_SCOPE)
endfunction()

# Every symbol of the objects, "object: name type value size" a line. The
# variables "kept N", "used N", "defined N", "twice N" (defined by two
# members or more) and "globals OBJECT" serve as tables.
execute_process(COMMAND ${NM} -A -P ${objects} RESULT_VARIABLE failed OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "${NM} failed: ${errors}")
endif()
string(REPLACE "," ";" KEEP "${KEEP}")
foreach(name IN LISTS KEEP)
  set("kept ${name}" ON)
endforeach()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(renamed "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^(.*): ([^ ]+) ([A-Za-z])( |$)")
    continue()
  endif()
  set(object "${CMAKE_MATCH_1}")
  set(name "${CMAKE_MATCH_2}")
  set(type "${CMAKE_MATCH_3}")
  if(DEFINED "kept ${name}" OR name MATCHES "^\\.")  # a section's own symbol is not a name
    continue()
  elseif(type MATCHES "^[Uwv]$")
    set("used ${name}" ON)  # referenced here, so defined by another member
  elseif(type MATCHES "^[ABCDGRSTVWu]$")  # defined and global; N is debugging
    list(APPEND renamed "${name}")
    list(APPEND "globals ${object}" "${name}")
    if(DEFINED "defined ${name}")
      set("twice ${name}" ON)
    endif()
    set("defined ${name}" ON)
  elseif(name MATCHES "^${DECORATION}_Z")
    # A local C++ name may sign an ELF group (GCC's group of a constructor's
    # or destructor's variants): renamed too, so that no group of ours meets
    # one of a program's.
    list(APPEND renamed "${name}")
  endif()
endforeach()
list(REMOVE_DUPLICATES renamed)

set(map "")
foreach(name IN LISTS renamed)
  reserved_name("${name}" new)
  string(APPEND map "${name} ${new}\n")
endforeach()
file(MAKE_DIRECTORY "${WORK}/members")
file(GLOB stale "${WORK}/members/*")
if(stale)
  file(REMOVE ${stale})
endif()
file(WRITE "${WORK}/renamed_symbols.txt" "${map}")

set(members "")
foreach(object IN LISTS objects)
  member_name("${object}" member)
  if(member IN_LIST members)
    message(FATAL_ERROR "two objects would be the archive's ${member}: name the sources apart")
  endif()
  list(APPEND members "${member}")
  set(local_flags "")
  foreach(name IN LISTS "globals ${object}")
    if(NOT DEFINED "used ${name}" AND NOT DEFINED "twice ${name}")
      reserved_name("${name}" new)
      list(APPEND local_flags "--localize-symbol=${new}")
    endif()
  endforeach()
  run(${OBJCOPY} "--redefine-syms=${WORK}/renamed_symbols.txt" ${local_flags} "${object}"
      "${WORK}/members/${member}")
endforeach()
list(TRANSFORM members PREPEND "${WORK}/members/")
file(REMOVE "${ARCHIVE}")
run(${AR} rcs "${ARCHIVE}" ${members})
