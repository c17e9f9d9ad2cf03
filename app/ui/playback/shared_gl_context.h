#pragma once

class QWidget;

// The application-wide OpenGL context that every player's GL surfaces share (the native
// player's video view and the web engine's pages). Made when the first player needs it,
// never at start-up: a video view moved into its full-screen window keeps its textures
// and its video renderer only when the contexts of both windows share with this one.
namespace SharedGlContext {

// To be called before the application object exists: marks the application as sharing
// GL contexts (Qt and the web engine want to know it that early) and names the shared
// context, which is made only by ensure(). Qt makes its own shared context with the
// application (the GL driver loaded and a context made at start-up) only when none is
// named; set later, the mark costs a warning of Qt's.
void reserve();

// Makes the shared context, once; later calls do nothing. False when no OpenGL context
// can be made.
bool ensure();

// Readies the window of `widget` for OpenGL children (a web view, the video view) before
// the first one is put into it: the shared context, and the window's backing store set to
// compose through OpenGL. Without it, Qt (6.4) makes a new native window for a window
// made for raster drawing when its first OpenGL child arrives: the X window changes and
// the keyboard focus falls to the root window. Done on X11 only, where a window made for
// raster drawing takes an OpenGL context as it is; elsewhere Qt's own path stays. A window
// not made yet needs nothing (Qt makes it for OpenGL). True when the window is ready.
bool prepareWindow(QWidget* widget);

} // namespace SharedGlContext
