#pragma once

// The surface format and context sharing every GL widget of the program relies on. Must run
// before the application object is made.
void setupOpenGLDefaults();
