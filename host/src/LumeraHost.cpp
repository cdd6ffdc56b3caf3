// lumera-host: the stand-in for the host suite the calendar service runs
// in. See HostOptions::Usage for what it does.
#include "HostOptions.h"
#include "HostSession.h"

#include <exception>
#include <iostream>

int main(int argc, char** argv)
{
    try {
        LumeraHost::HostOptions options;
        std::string error;
        if (!LumeraHost::HostOptions::Parse(argc, argv, options, error)) {
            std::cerr << "lumera-host: " << error << "; see lumera-host --help\n";
            return 2;
        }
        if (options.help) {
            std::cout << LumeraHost::HostOptions::Usage();
            return 0;
        }
        LumeraHost::HostSession session(options, std::cout, std::cerr);
        return session.Run();
    } catch (const std::exception& e) {
        std::cerr << "lumera-host: stopped by an unexpected error: " << e.what() << "\n";
    } catch (...) {
        std::cerr << "lumera-host: stopped by an unexpected error\n";
    }
    return 1;
}
