// SPDX-License-Identifier: GPL-3.0-or-later
#include "recording/ui/capture_window.h"
