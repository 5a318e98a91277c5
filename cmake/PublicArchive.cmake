# cmake -DLINKER=ld -DOBJCOPY=objcopy -DOBJDUMP=objdump -DAR=ar -DWORK=folder
#       -DARCHIVE=libbrantwell.a -DKEEP=name,name... -DPE=ON|OFF -P PublicArchive.cmake -- object...
# Makes the archive of one object, partially linked from the objects, in
# which the names in KEEP alone stay global. The sections of inline
# functions (ELF groups, PE COMDAT sections) become plain sections of that
# object first, so that none of them is kept or dropped by name against a
# program's copy while its names are local.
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

set(joined "${WORK}/brantwell_joined.o")
set(localized "${WORK}/brantwell.o")
file(MAKE_DIRECTORY "${WORK}")
if(PE)
  # On PE a second pass over the one object resolves the references that
  # the first leaves to the copy of an inline function it kept.
  run(${LINKER} -r -o "${joined}.first" ${objects})
  run(${LINKER} -r -o "${joined}" "${joined}.first")
else()
  run(${LINKER} -r --force-group-allocation -o "${joined}" ${objects})
endif()

set(flags "")
string(REPLACE "," ";" KEEP "${KEEP}")
foreach(name IN LISTS KEEP)
  list(APPEND flags "--keep-global-symbol=${name}")
endforeach()
if(PE)
  execute_process(COMMAND ${OBJDUMP} -h "${joined}" OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} -h ${joined} failed")
  endif()
  string(REGEX MATCHALL "[^ \n]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[0-9a-f]+ +[^ \n]+\n[^\n]*LINK_ONCE" linked_once "${sections}")
  foreach(entry IN LISTS linked_once)
    string(REGEX REPLACE "^([^ \n]+) .*" "\\1" section "${entry}")
    set(kind data)
    if(entry MATCHES "CODE")
      set(kind code)
    endif()
    list(APPEND flags "--set-section-flags=${section}=contents,alloc,load,readonly,${kind}")
  endforeach()
endif()
run(${OBJCOPY} ${flags} "${joined}" "${localized}")
file(REMOVE "${ARCHIVE}")
run(${AR} rcs "${ARCHIVE}" "${localized}")
