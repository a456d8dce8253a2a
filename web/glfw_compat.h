// Force-included into raylib's browser build. Debian's emscripten carries
// the GLFW 3.2 API, and raylib 6 calls two functions that came with 3.3.
// The game's canvas has a fixed size and no content-scale handling, so
// neither has anything to do here.
#pragma once

#include <GLFW/glfw3.h>

#ifndef GLFW_SCALE_TO_MONITOR
static inline void glfwSetWindowAttrib(GLFWwindow* window, int attrib, int value) {
  (void)window;
  (void)attrib;
  (void)value;
}

typedef void (*GLFWwindowcontentscalefun)(GLFWwindow*, float, float);

static inline GLFWwindowcontentscalefun glfwSetWindowContentScaleCallback(GLFWwindow* window,
                                                                          GLFWwindowcontentscalefun callback) {
  (void)window;
  (void)callback;
  return 0;
}
#endif
