// Loaded by the module-call tests: one export to look up.
extern "C" __attribute__((visibility("default"))) int WinTestModuleAnswer()
{
    return 42;
}
