#pragma once
// The engine's version numbers, which code that builds on several versions tests. The stand-in is
// 5.0 unless the build asks for another minor version (STANDIN_ENGINE_MINOR_VERSION), so one
// source folder can be compiled as each version whose API it declares.

#ifndef STANDIN_ENGINE_MINOR_VERSION
#define STANDIN_ENGINE_MINOR_VERSION 0
#endif

#define ENGINE_MAJOR_VERSION 5
#define ENGINE_MINOR_VERSION STANDIN_ENGINE_MINOR_VERSION
#define ENGINE_PATCH_VERSION 0
