#pragma once

class QThreadPool;

// The pool for the app's own background work (decoding images and lists, writing
// files). Qt's raster painter splits large fills across the global thread pool and
// waits for them on the UI thread; keeping long jobs off that pool means a frame never
// waits behind a decode. The pool is drained when the application is about to quit.
QThreadPool* backgroundPool();
