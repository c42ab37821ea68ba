# moc for the Q_OBJECT classes of the including folder. CMake hands moc the
# compiler's own header folders, and moc reads every header it finds there:
# the intrinsics headers that Qt's SIMD header pulls in made a file take 3.4 s
# instead of 0.6 s, for the same output. The compiler finds them without help.
set(CMAKE_AUTOMOC ON)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
  OUTPUT_VARIABLE kw_compiler_headers OUTPUT_STRIP_TRAILING_WHITESPACE)
list(REMOVE_ITEM CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES "${kw_compiler_headers}")
