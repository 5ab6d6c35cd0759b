// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

int main() {
    std::printf("Show Crafter %d.%d\n", SC_VERSION_MAJOR, SC_VERSION_MINOR);
    return 0;
}
