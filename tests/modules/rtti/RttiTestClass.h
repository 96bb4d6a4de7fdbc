// RttiTestClass.h - one test class body shared by the test modules: it counts
// its live objects and tells its class name.
#pragma once

#include "RttiTestInterfaces.h"
#include "qdr_system/rtti/VxModuleDeclare.h"

#include <atomic>

inline std::atomic<int> g_rttiLiveObjects{0};

// Included by one source file of each test module.
extern "C" __attribute__((visibility("default"))) int rtti_live_objects() { return g_rttiLiveObjects.load(); }

// A class offering IVxRttiProbe (and IVxRttiOther, which only the classes that
// list it in VX_IMPLEMENT_CLASS hand out).
#define RTTI_TEST_CLASS(Class)                                                      \
  class Class : public IVxRttiProbe, public IVxRttiOther, public virtual CVxClass { \
    VX_DECLARE_CLASS(Class)                                                         \
    Class() { ++g_rttiLiveObjects; }                                                \
    ~Class() override { --g_rttiLiveObjects; }                                      \
    const char* Who() override { return #Class; }                                   \
    int Answer() override { return 42; }                                            \
  };
