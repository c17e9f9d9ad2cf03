#pragma once

// The application-wide OpenGL context that every player's GL surfaces share (the native
// player's video view and the web engine's pages). Made when the first player needs it,
// never at start-up: a video view moved into its full-screen window keeps its textures
// and its video renderer only when the contexts of both windows share with this one.
namespace SharedGlContext {

// Makes the shared context and marks the application as sharing GL contexts, once; later
// calls do nothing. False when no OpenGL context can be made.
bool ensure();

} // namespace SharedGlContext
