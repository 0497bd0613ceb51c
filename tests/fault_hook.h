// Running the program with the test-only fault library of fault_hook.cpp preloaded.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

// Environment entries for RunZerik: the library and its fault, "call:pattern[:n]". A sanitized
// program would refuse a library loaded ahead of its runtime without the extra option.
inline std::vector<std::string> FaultEnv(const std::string& fault) {
  const char* asan = getenv("ASAN_OPTIONS");
  std::string options = asan && *asan ? std::string(asan) + ":" : std::string();
  return {std::string("LD_PRELOAD=") + ZERIK_FAULT_HOOK, "ZERIK_FAULT=" + fault,
          "ASAN_OPTIONS=" + options + "verify_asan_link_order=0"};
}
