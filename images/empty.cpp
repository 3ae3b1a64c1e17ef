// Holds the compiled-in icons; the resources are attached by CMake.
