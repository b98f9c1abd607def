// Stands in for a terminal library that lacks one operation: every export is
// this one function, never called, since start-up refuses the library.
extern "C" int Unused() {
  return 0;
}
