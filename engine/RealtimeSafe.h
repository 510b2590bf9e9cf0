#pragma once

// Marks a function that runs on the audio thread: it must not lock, allocate,
// free, wait or make a system call, nor call anything that does. Under the
// real-time sanitizer build (clang, -fsanitize=realtime) the mark becomes
// [[clang::nonblocking]], and every call into such a function is checked at
// run time, callees included. Elsewhere it expands to nothing.
//
// Place it after the parameter list (and after const) of the declaration; the
// definition inherits it:
//     void process (float* data, int n) TONQUILL_NONBLOCKING;

#if defined(__clang__) && defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #define TONQUILL_NONBLOCKING [[clang::nonblocking]]
 #endif
#endif

#ifndef TONQUILL_NONBLOCKING
 #define TONQUILL_NONBLOCKING
#endif
