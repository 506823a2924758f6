#pragma once
// For test programs that draw text: pango matches fontsets with fontconfig on a thread of
// its own and keeps the results in its font map, and a match still running when the
// program ends is never freed. Only fontconfig's allocations are let go (its frames end
// the stacks the leak check can unwind). Weak, so that every file of a program may
// include it and a program's own list still wins.
#if defined(__SANITIZE_ADDRESS__)
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
