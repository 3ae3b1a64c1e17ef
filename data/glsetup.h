#pragma once

// The surface format and context sharing every GL widget of the program relies on. Must run
// before the application object is made.
void setupOpenGLDefaults();

// The fixed-function state the map view and the model previews start from: smooth shading,
// depth test, alpha test above 0, blending by source alpha and 2D textures. Needs a current
// context.
void setupViewState();
