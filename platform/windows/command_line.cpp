// Arguments reach main as typed: MinGW-w64's start-up code expands wildcards
// in them when a program asks for it, and a drive letter is never a pattern.

extern "C" {
int _dowildcard = 0;
}
