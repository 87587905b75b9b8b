# Fails when the compiler left one of the engine's element-wise loops scalar: each listed function
# must hold a packed multiply (or add) on the registers of the instruction set it was built for.
#   cmake -DOBJDUMP=objdump -DLIBRARY=libzv_engine_nn.a -P VectorisedLoops.cmake
execute_process(COMMAND "${OBJDUMP}" -d -C --no-show-raw-insn "${LIBRARY}" OUTPUT_VARIABLE dump
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${LIBRARY}")
endif()

set(failures "")
# function: a regular expression for the line that opens its code; instruction: one it must hold,
# as a regular expression, and as the failure names it.
macro(expect function instruction what needs)
  string(REGEX MATCH "${function}[^\n]*>:\n[^\n]+(\n[^\n]+)*" body "${dump}")
  if(body STREQUAL "")
    list(APPEND failures "${what}: not found")
  elseif(NOT body MATCHES "\t${instruction}")
    list(APPEND failures "${what}: scalar code (no ${needs})")
  endif()
endmacro()

# The block's loops, one version per path, each run by the path's wrapper.
set(paths "onPlain|mulps|%xmm" "onAvx2|vmulps|%ymm" "onAvx512|vmulps|%zmm")
foreach(path IN LISTS paths)
  string(REPLACE "|" ";" path "${path}")
  list(GET path 0 wrapper)
  list(GET path 1 multiply)
  list(GET path 2 registers)
  foreach(loop swishColumns gatedRows scaledSoftmax depthwise smallProduct)
    expect("::${wrapper}<&[^,\n]*::${loop}" "${multiply} [^\n]*${registers}" "${wrapper}<${loop}>"
           "${multiply} on ${registers}")
  endforeach()
endforeach()

# The shared helpers, built once for every processor (SSE2).
foreach(entry "swish(float*|mulps" "gatedLinear(|mulps" "leakyRelu(float const*|mulps" "addTo(|addps")
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 instruction)
  string(REGEX REPLACE "([()*])" "[\\1]" pattern "<nn::${name}")
  expect("${pattern}" "${instruction} " "nn::${name}" "${instruction}")
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "element-wise loops left scalar:\n  ${text}")
endif()
message(STATUS "every element-wise loop holds vector code")
