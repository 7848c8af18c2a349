// A running program that turns its start-up entry on when its standard input closes, and says how
// that went: the test replaces or removes the probe's own file meanwhile, as an upgrade does.
#include <unistd.h>

#include <cstdio>

#include "preferences/startup_entry.hpp"

int main() {
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    const auto turned_on = vorlane::set_windows_autostart(true);
    const auto reads = vorlane::read_windows_autostart();
    std::printf("%s %s\n", turned_on.message().value_or("on").c_str(),
                reads.ok() ? (*reads ? "reads-on" : "reads-off") : reads.message()->c_str());
    return 0;
}
