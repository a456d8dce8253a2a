# Our own code builds with warnings on and treated as errors; the library
# headers come in as system headers, so their warnings are not ours.
option(ORVANEL_WERROR "Treat warnings in Orvanel's own code as errors" ON)

function(orvanel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow
    -Wnon-virtual-dtor -Wcast-align -Wunused -Wnull-dereference
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
  if(ORVANEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
