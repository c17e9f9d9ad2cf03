#pragma once

// The program's own version, defined once: the project version of the build (CMake's
// project(VERSION)) and the build number of this release, joined by "+". The update
// check sends it and compares against it; the About dialog shows the same value.
#ifndef VELDO_PROJECT_VERSION
#error "VELDO_PROJECT_VERSION comes from the build (app/CMakeLists.txt)"
#endif

// The build number of this release.
#define VELDO_BUILD_NUMBER "1"

// "1.0.1+1" in this release.
inline constexpr char kAppVersion[] = VELDO_PROJECT_VERSION "+" VELDO_BUILD_NUMBER;
