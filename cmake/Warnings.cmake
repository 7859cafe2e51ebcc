# The warnings every C and C++ file of the project is compiled with; the
# Win32 console driver, which a custom command compiles, passes
# PROJECT_WARNINGS itself.
set(PROJECT_WARNINGS -Wall -Wextra -Wconversion)
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:${PROJECT_WARNINGS}>")
