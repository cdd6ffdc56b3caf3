// Test helper started by the process tests.
//   ArgvRecorder <out> [words...]  writes pid, working folder and each word
//                                  (NUL-terminated) to <out>, then exits
//   ArgvRecorder --wait            sleeps until a signal ends it
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--wait") == 0) {
        for (;;) {
            pause();
        }
    }
    if (argc < 2) {
        return 2;
    }
    char cwd[4096] = {};
    if (getcwd(cwd, sizeof cwd) == nullptr) {
        return 3;
    }
    // Written beside and renamed, so the test never sees half a record.
    const std::string out = argv[1];
    const std::string temp = out + ".part";
    {
        std::ofstream file(temp, std::ios::binary);
        file << getpid() << '\0' << cwd << '\0';
        for (int i = 2; i < argc; ++i) {
            file << argv[i] << '\0';
        }
    }
    return std::rename(temp.c_str(), out.c_str()) == 0 ? 0 : 4;
}
