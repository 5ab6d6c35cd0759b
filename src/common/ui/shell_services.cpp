// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/shell_services.h"

namespace sc {

ShellServices& shellServices() {
    static ShellServices services;
    return services;
}

} // namespace sc
